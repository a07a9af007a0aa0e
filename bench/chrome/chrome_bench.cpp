// How fast the chrome answers the user: from Enter in the address field to the page's
// load finishing (a tab's first load, which creates its page view, and a later load), and
// from a click on a tab to its page view being shown. Run by hand under a display:
//   xvfb-run -a -s "-screen 0 1600x1000x24 -dpi 96" bench/chrome/chrome_bench
#include <algorithm>
#include <cstdio>
#include <vector>

#include "harness.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

constexpr int kRuns = 40;
constexpr int kFirstLoadRuns = 15;

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples.empty() ? 0 : samples[samples.size() / 2];
}

void report(const char* what, const std::vector<double>& samples, double target) {
  std::printf("%-34s median %7.2f ms  min %7.2f  max %7.2f  (%zu runs, target < %.0f ms)\n", what, median(samples),
              *std::min_element(samples.begin(), samples.end()), *std::max_element(samples.begin(), samples.end()),
              samples.size(), target);
}

// Submits the address as Enter does and answers the time, in the chrome's clock, until the
// page host reports the load of that address finished.
double timed_load(Harness& h, const std::string& address, std::vector<double>* commits = nullptr) {
  Json elapsed = h.eval(R"js(
    const address = )js" + Json(address).dump() + R"js(;
    let committed = 0;
    const finished = new Promise((resolve) => {
      window.__benchDone = (payload) => {
        if (payload.url !== address) return;
        if (payload.loading === true) committed = performance.now();
        if (payload.loading === false) resolve(performance.now());
      };
    });
    if (!window.__benchListening) {
      window.__benchListening = true;
      await window.__varnelle.listen("browser:page", (payload) => window.__benchDone?.(payload));
    }
    const field = document.getElementById("address");
    field.focus();
    field.value = address;
    const start = performance.now();
    field.form.requestSubmit();
    const done = await finished;
    return [done - start, committed - start];
  )js");
  if (!elapsed.is_array()) return -1;
  if (commits) commits->push_back(elapsed[1].get<double>());
  return elapsed[0].get<double>();
}

struct Shown {
  bool seen = false;
  std::chrono::steady_clock::time_point at;
};

void on_visible(GObject* widget, GParamSpec*, gpointer data) {
  auto* shown = static_cast<Shown*>(data);
  if (gtk_widget_get_visible(GTK_WIDGET(widget)) && !shown->seen) {
    shown->seen = true;
    shown->at = std::chrono::steady_clock::now();
  }
}

// Clicks a tab and answers the time until its page view is shown.
double timed_switch(Harness& h, int id) {
  WebKitWebView* view = h.native("page-" + std::to_string(id));
  Shown shown;
  gulong handler = g_signal_connect(view, "notify::visible", G_CALLBACK(on_visible), &shown);
  auto start = std::chrono::steady_clock::now();
  h.eval("document.querySelector('#tabs [data-tab=\"" + std::to_string(id) + "\"]').click();");
  h.wait_until([&] { return shown.seen; }, 5s);
  g_signal_handler_disconnect(view, handler);
  return shown.seen ? std::chrono::duration<double, std::milli>(shown.at - start).count() : -1;
}

// The engine's own floor for a first load: a bare view in a window of its own, from the
// load request to the load finishing, with no chrome and no command in between.
double bare_first_load(Harness& h, const std::string& address) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  bool finished = false;
  gulong handler = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                                      if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                                    }), &finished);
  auto start = std::chrono::steady_clock::now();
  webkit_web_view_load_uri(view, address.c_str());
  h.wait_until([&] { return finished; }, 10s);
  double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  g_signal_handler_disconnect(view, handler);
  gtk_widget_destroy(window);
  return finished ? elapsed : -1;
}

}  // namespace

TEST(ChromeBench, LoadsAndTabSwitches) {
  Harness h;
  h.server().route("/", [](const std::string& path, auto&) { return Response{200, "text/html", page("Bench " + path, "<p>small page</p>")}; });

  std::vector<double> first, first_commits, later_commits;
  for (int i = 0; i < kFirstLoadRuns; ++i) {
    // A fresh tab per run: its first load creates a page view and an engine process.
    h.eval("document.getElementById('home').click();");
    h.wait_js("document.querySelector('#tabs .tab.active')?.dataset.id === '" + std::to_string(i + 2) + "'");
    first.push_back(timed_load(h, h.server().url("/first/" + std::to_string(i)), &first_commits));
    if (i + 1 < kFirstLoadRuns) {
      h.eval("document.querySelector('#tabs .tab.active .tab-close').click();");
      h.wait_until([&] { return !h.app().find("page-" + std::to_string(i + 2)); });
    }
  }
  int loaded_tab = kFirstLoadRuns + 1;

  std::vector<double> later;
  for (int i = 0; i < kRuns; ++i) later.push_back(timed_load(h, h.server().url("/later/" + std::to_string(i)), &later_commits));

  // A second loaded tab to switch with.
  h.eval("document.getElementById('home').click();");
  int other_tab = loaded_tab + 1;
  h.wait_js("document.querySelector('#tabs .tab.active')?.dataset.id === '" + std::to_string(other_tab) + "'");
  timed_load(h, h.server().url("/other"));
  std::vector<double> switches;
  for (int i = 0; i < kRuns; ++i) {
    switches.push_back(timed_switch(h, i % 2 == 0 ? loaded_tab : other_tab));
    h.pump(30ms);
  }

  std::vector<double> bare;
  for (int i = 0; i < 8; ++i) bare.push_back(bare_first_load(h, h.server().url("/bare/" + std::to_string(i))));

  report("first load in a tab (Enter->done)", first, 250);
  report("  of which Enter->committed", first_commits, 250);
  report("later load in a tab (Enter->done)", later, 50);
  report("  of which Enter->committed", later_commits, 50);
  report("bare engine view, first load", bare, 250);
  report("tab switch (click->view shown)", switches, 16);
  for (const auto* samples : {&first, &later, &switches})
    EXPECT_TRUE(std::none_of(samples->begin(), samples->end(), [](double v) { return v < 0; })) << "a run timed out";
}
