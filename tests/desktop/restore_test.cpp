// A restored tab goes back and forward where it went before the program ended, killed or ended
// by the user; what a page or a damaged store puts into that history changes nothing else.
#include <signal.h>

#include "desktop_support.h"
#include "features_support.h"
#include "shell/child_history.h"

using namespace desktop;

namespace {

std::string caption(const std::string& title) { return title + " - Wanderpane"; }

bool caption_is(Harness& h, const std::string& title) {
  return h.wait_js("document.querySelector('#caption-title').textContent === " + Json(caption(title)).dump() +
                   " && document.querySelector('#status').textContent === 'Done'");
}

// The view's list as the page host sends it, in the chrome's base64 text.
std::string history_text(Harness& h, const std::string& label) {
  std::string serialized = shell::serialized_history(h.native(label));
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(serialized.data()), serialized.size());
  std::string encoded(text);
  g_free(text);
  return encoded;
}

Json stored_tabs(Harness& h) {
  return h.eval("return JSON.parse(localStorage.getItem('session') ?? '{\"tabs\": []}').tabs;");
}

// One tab that went a, b, c and back to b; the session holds its list as the view has it now.
bool back_in_the_middle(Harness& h, FixtureServer& server) {
  serve_titles(server);
  if (!browse(h, server.url("/a"), "Page a") || !browse(h, server.url("/b"), "Page b") ||
      !browse(h, server.url("/c"), "Page c"))
    return false;
  h.eval("document.querySelector('#back').click();");
  if (!caption_is(h, "Page b")) return false;
  return h.wait_until([&] {
    Json tabs = stored_tabs(h);
    return tabs.size() == 1 && tabs[0].value("url", "") == server.url("/b") &&
           tabs[0].value("history", "") == history_text(h, "page-1");
  });
}

// The restored tab shows b, and its Back and Forward lead to a and c.
void expect_back_and_forward(Harness& h) {
  ASSERT_TRUE(caption_is(h, "Page b"));
  ASSERT_TRUE(h.wait_js("!document.querySelector('#back').disabled && !document.querySelector('#forward').disabled"))
      << "the restored tab has no way back or forward";
  h.eval("document.querySelector('#back').click();");
  EXPECT_TRUE(caption_is(h, "Page a"));
  EXPECT_TRUE(h.wait_js("document.querySelector('#back').disabled"));
  h.eval("document.querySelector('#forward').click();");
  ASSERT_TRUE(caption_is(h, "Page b"));
  h.eval("document.querySelector('#forward').click();");
  EXPECT_TRUE(caption_is(h, "Page c"));
  EXPECT_TRUE(h.wait_js("document.querySelector('#forward').disabled"));
}

}  // namespace

TEST(DesktopRestore, AfterAKillTheTabGoesBackAndForwardAsBefore) {
  SharedDataFolder folder;
  auto port = first_run(back_in_the_middle, RunEnd::killed);
  ASSERT_TRUE(port.has_value()) << "the first run did not keep its tab's history";

  FixtureServer server(*port);
  serve_titles(server);
  Harness h;
  expect_back_and_forward(h);
}

TEST(DesktopRestore, AfterTheUserEndedReopenLastSessionGoesBackAndForwardAsBefore) {
  SharedDataFolder folder;
  auto port = first_run(
      [](Harness& h, FixtureServer& server) {
        if (!back_in_the_middle(h, server)) return false;
        h.eval("document.querySelector('#window-close').click();");
        return h.wait_until([&] { return !h.app().running(); }, 15s);
      },
      RunEnd::by_itself);
  ASSERT_TRUE(port.has_value()) << "the first run did not end as the user ends it";

  FixtureServer server(*port);
  serve_titles(server);
  Harness h;
  // The engine can lose the chrome's very last write as the program ends, the end's own mark:
  // the session then comes back by itself, as after a crash. Either way its history comes too.
  ASSERT_TRUE(h.wait_js("!document.querySelector('#reopen-session').disabled || "
                        "document.querySelector('#caption-title').textContent === 'Page b - Wanderpane'"));
  h.eval("if (!document.querySelector('#reopen-session').disabled) document.querySelector('#reopen-session').click();");
  expect_back_and_forward(h);
}
