// How fast the find bar answers typing: from a real key press in its field (the keydown the
// chrome sees) to the count showing the new answer, on a page of 1 MB of text. Every key
// changes the count, and every search but the last one of a word scans the whole page.
// Run by hand (it starts a display and a window manager of its own):
//   GDK_GL= bench/find/find_bench
// The empty GDK_GL matters on a machine without a GPU render node: the program then keeps GTK
// from GL, and GTK without GL gives key events times some 60 ms ahead of the page's clock,
// which makes every figure here negative.
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "harness.h"
#include "window_manager.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

constexpr size_t kPageBytes = 1 << 20;
constexpr int kRounds = 6;
constexpr double kTarget = 50;

bool xdotool(const std::string& arguments) {
  std::string command = "xdotool " + arguments;
  int status = 0;
  return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) &&
         g_spawn_check_wait_status(status, nullptr);
}

// Words of the letters a to w fill the page; "x", "xy", "xyz", "xyzz" and "xyzzy" are strewn
// through it, so that each prefix of "xyzzy" has a count of its own.
std::string large_page() {
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> letter('a', 'w'), length(2, 9), rare(0, 4999);
  const char* rares[] = {"x", "xy", "xyz", "xyzz", "xyzzy"};
  std::string body = "<p>";
  size_t words = 0;
  while (body.size() < kPageBytes) {
    int n = length(random);
    for (int i = 0; i < n; ++i) body += static_cast<char>(letter(random));
    body += ++words % 14 == 0 ? "</p>\n<p>" : " ";
    int pick = rare(random);
    if (pick < 5) body += std::string(rares[pick]) + " ";
  }
  return body + "</p>";
}

struct Figures {
  std::vector<double> text, paint;
};

double quantile(std::vector<double> samples, double q) {
  std::sort(samples.begin(), samples.end());
  return samples[std::min(samples.size() - 1, static_cast<size_t>(q * samples.size()))];
}

void report(const char* what, const std::vector<double>& samples) {
  std::printf("%-30s median %6.1f ms  p90 %6.1f  max %6.1f  (%zu keys, target < %.0f ms)\n", what,
              quantile(samples, 0.5), quantile(samples, 0.9), *std::max_element(samples.begin(), samples.end()),
              samples.size(), kTarget);
}

// Presses one key in the find field and waits until the count has changed; answers false when
// it never did.
bool press_and_wait(Harness& h, const std::string& key) {
  int before = h.eval("return window.__bench.text.length;").get<int>();
  if (!xdotool("key " + key)) return false;
  return h.wait_js("window.__bench.text.length > " + std::to_string(before) + " && window.__bench.paint.length > " +
                   std::to_string(before), 20s);
}

}  // namespace

TEST(FindBench, KeyToCount) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  std::string body = large_page();
  h.server().route("/large", [&](auto&, auto&) { return Response{200, "text/html", page("Large", body)}; });
  h.eval("const field = document.querySelector('#address'); field.value = " + Json(h.server().url("/large")).dump() +
         "; document.querySelector('#address-form').requestSubmit();");
  ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'Large - Wanderpane' && "
                        "document.querySelector('#status').textContent === 'Done'", 30s));
  ASSERT_TRUE(h.wait_until([&] { return gtk_window_is_active(GTK_WINDOW(h.window())); }));
  ASSERT_TRUE(xdotool("key ctrl+f"));
  ASSERT_TRUE(h.wait_js("document.activeElement === document.querySelector('#find-text')"));
  // The time of the last key press, and of each change of the count: as its text, and as painted.
  h.eval(R"js(
    window.__bench = {key: 0, text: [], paint: [], counts: []};
    document.querySelector('#find-text').addEventListener('keydown', (e) => { window.__bench.key = e.timeStamp; });
    new MutationObserver(() => {
      const key = window.__bench.key;
      window.__bench.text.push(performance.now() - key);
      window.__bench.counts.push(document.querySelector('#find-count').textContent);
      requestAnimationFrame(() => window.__bench.paint.push(performance.now() - key));
    }).observe(document.querySelector('#find-count'), {childList: true, characterData: true, subtree: true});
  )js");
  Figures searching, capped;
  for (int round = 0; round < kRounds; ++round) {
    for (const char* key : {"x", "y", "z", "z", "y", "BackSpace", "BackSpace", "BackSpace", "BackSpace"})
      ASSERT_TRUE(press_and_wait(h, key)) << key;
    ASSERT_TRUE(press_and_wait(h, "BackSpace"));  // to the empty field: no search
    ASSERT_TRUE(press_and_wait(h, "e"));          // past the limit of counted matches
    ASSERT_TRUE(press_and_wait(h, "BackSpace"));
  }
  Json figures = h.eval("return window.__bench;");
  // Per round: nine full searches, the empty field, the capped search, the empty field.
  for (size_t i = 0; i < figures["text"].size(); ++i) {
    size_t place = i % 12;
    Figures& into = place == 10 ? capped : searching;
    if (place == 9 || place == 11) continue;
    into.text.push_back(figures["text"][i].get<double>());
    into.paint.push_back(figures["paint"][i].get<double>());
  }
  std::printf("page of %zu bytes, %d rounds of typing \"xyzzy\" and back, then \"e\"\n", body.size(), kRounds);
  std::printf("counts of the first round: %s\n", figures["counts"].dump().substr(0, 200).c_str());
  report("whole-page search, text", searching.text);
  report("whole-page search, painted", searching.paint);
  report("capped search, text", capped.text);
  report("capped search, painted", capped.paint);
}
