// Round trip of present_page and page_state, from the chrome's call to its answer, timed
// inside the chrome with performance.now(), with 1 and with 20 page views. Run by hand:
//   xvfb-run -a -s "-screen 0 1600x1000x24 -dpi 96" ./bench/pages/pages_bench
#include <cstdio>

#include "harness.h"

using namespace testing_support;

namespace {

constexpr int kCalls = 500;

// Runs `call` (a script expression that awaits one command) kCalls times in the chrome and
// answers [median, p99, max, mean] in milliseconds. The engine rounds performance.now() to
// whole milliseconds here, so the mean (whole run / calls) is the finer figure.
Json time_calls(Harness& h, const std::string& call) {
  return h.eval(R"js(
    const times = [];
    const begin = performance.now();
    for (let i = 0; i < )js" + std::to_string(kCalls) + R"js(; ++i) {
      const start = performance.now();
      )js" + call + R"js(;
      times.push(performance.now() - start);
    }
    const mean = (performance.now() - begin) / times.length;
    times.sort((a, b) => a - b);
    const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
    return [at(0.5), at(0.99), times[times.length - 1], mean];
  )js");
}

void open_views(Harness& h, int count) {
  for (int id = 100; id < 100 + count; ++id) {
    if (h.app().find("page-" + std::to_string(id))) continue;
    h.invoke("open_page", {{"id", id}, {"url", h.server().url("/page")}});
  }
  h.wait_until([&] {
    for (int id = 100; id < 100 + count; ++id) {
      shell::ViewRef view = h.app().find("page-" + std::to_string(id));
      if (!view || webkit_web_view_is_loading(view->native())) return false;
    }
    return true;
  }, 60s);
}

void report(const char* what, int views, const Json& figures) {
  std::printf("%-22s %2d view(s): median %.1f ms  p99 %.1f ms  max %.1f ms  mean %.3f ms\n", what, views,
              figures[0].get<double>(), figures[1].get<double>(), figures[2].get<double>(), figures[3].get<double>());
}

}  // namespace

TEST(PagesBench, RoundTrips) {
  Harness h;
  h.server().route("/page", [](auto&, auto&) { return Response{200, "text/html", page("Bench", "<p>text</p>")}; });
  for (int views : {1, 20}) {
    open_views(h, views);
    // Alternate two rectangles, as a resize does, so every call really moves the view.
    std::string present = R"js(await window.__varnelle.invoke("present_page",
        {id: 100, viewport: {x: 0, y: 100, width: 800 + (i & 1), height: 500}}))js";
    time_calls(h, present);  // warm up
    report("present_page (resize)", views, time_calls(h, present));
    std::string same = R"js(await window.__varnelle.invoke("present_page",
        {id: 100, viewport: {x: 0, y: 100, width: 800, height: 500}}))js";
    report("present_page (same)", views, time_calls(h, same));
    report("page_state", views, time_calls(h, R"js(await window.__varnelle.invoke("page_state", {id: 100}))js"));
  }
}
