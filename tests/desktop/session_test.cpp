// Sessions: the open tabs come back after the program was killed and after the chrome's own
// engine process ended; after a normal end, "Reopen last session" brings them back. Nothing
// written just before the end is lost.
#include <signal.h>

#include <array>
#include <set>

#include "desktop_support.h"
#include "features_support.h"
#include "processes.h"
#include "real_input.h"

using namespace desktop;

namespace {

const Json kThreeTabs = Json({"Page a", "Page b", "Page c"});

// Three tabs, the middle one selected, its page added to the favorites: the state every
// scenario ends with, and waits to see stored.
bool three_tabs_with_a_favorite(Harness& h, FixtureServer& server) {
  serve_titles(server);
  if (!browse(h, server.url("/a"), "Page a") || !open_tab(h, server.url("/b"), "Page b") ||
      !open_tab(h, server.url("/c"), "Page c"))
    return false;
  h.eval("document.querySelectorAll('#tabs .tab-select')[1].click();");
  if (!wait_strip(h, kThreeTabs, 1)) return false;
  h.eval("document.querySelector('#bookmark').click();");
  return h.wait_js("(localStorage.getItem('favorites') ?? '').includes('Page b')") &&
         h.wait_js("(localStorage.getItem('session') ?? '').includes('\"current\":1')");
}

// What the first run kept: the favorite, and the three addresses in the history.
void expect_favorite_and_history(Harness& h, FixtureServer& server) {
  EXPECT_TRUE(h.wait_js("[...document.querySelectorAll('#favorites-strip button')].some(b => b.textContent === 'Page b')"))
      << h.eval("return localStorage.getItem('favorites');");
  Json history = h.eval("return JSON.parse(localStorage.getItem('history') ?? '[]').map(e => e.url);");
  for (const char* path : {"/a", "/b", "/c"})
    EXPECT_TRUE(std::find(history.begin(), history.end(), Json(server.url(path))) != history.end()) << history;
}


}  // namespace

// Killed with three tabs open: the next start shows them, the same one selected.
TEST(DesktopSession, AfterTheProgramIsKilledTheNextStartReopensItsTabs) {
  SharedDataFolder folder;
  auto port = first_run(three_tabs_with_a_favorite, RunEnd::killed);
  ASSERT_TRUE(port.has_value()) << "the first run did not get its three tabs";

  FixtureServer server(*port);  // the first run's addresses answer again
  serve_titles(server);
  Harness h;
  EXPECT_TRUE(wait_strip(h, kThreeTabs, 1)) << strip(h) << " selected " << selected(h);
  EXPECT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'Page b - Wanderpane'"));
  EXPECT_TRUE(h.wait_until([&] { return h.visible("page-2"); })) << "the selected tab's page shows";
  expect_favorite_and_history(h, server);
  EXPECT_TRUE(h.eval("return document.querySelector('#reopen-session').disabled;").get<bool>())
      << "the killed run's tabs are open again, not waiting";
}

// A page's source shows what the engine received for it then: it is no tab to bring back. The
// stored session leaves it out, and a session selected on it is stored selected on its page.
TEST(DesktopSession, SourceTabsAreNotKept) {
  testing_support::PrivateDisplay display;
  Harness h;
  ASSERT_TRUE(three_tabs_with_a_favorite(h, h.server()));
  h.eval("document.querySelectorAll('#tabs .tab-select')[0].click();");
  ASSERT_TRUE(wait_strip(h, kThreeTabs, 0));
  auto source = features::item(features::open_menu(h, ".menu-bar [data-menu=view]"), "Page Source");
  ASSERT_TRUE(source.widget);
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(h.app().showing_menu()), source.widget, TRUE);
  ASSERT_TRUE(h.wait_until([&] { return strip(h).size() == 4 && selected(h) == 1; })) << strip(h);
  ASSERT_TRUE(h.wait_until([&] { return webkit_web_view_get_uri(h.native("page-4")) != nullptr; }));

  // The tab selected, in the strip a, source of a, b, c; the page the stored session selects.
  for (auto [select, page] : {std::pair{1, "/a"}, std::pair{2, "/b"}, std::pair{3, "/c"}}) {
    SCOPED_TRACE(select);
    h.eval("document.querySelectorAll('#tabs .tab-select')[" + std::to_string(select) + "].click();");
    ASSERT_TRUE(h.wait_until([&] { return selected(h) == select; }));
    // What the last change stored: the three pages, the selected one that of the tab selected.
    std::string expected = Json({h.server().url("/a"), h.server().url("/b"), h.server().url("/c"), h.server().url(page)}).dump();
    EXPECT_TRUE(h.wait_js("((s) => JSON.stringify([...s.tabs.map((t) => t.url), s.tabs[s.current].url]))"
                          "(JSON.parse(localStorage.getItem('session'))) === " + Json(expected).dump()))
        << h.eval("return localStorage.getItem('session');");
  }
}

namespace {

struct EndCase {
  std::string name;
  std::function<bool(Harness&)> end;  // ends the run as the user does
  bool own_display = false;           // it opens a native menu or presses real keys
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class NormalEnd : public ::testing::TestWithParam<EndCase> {};

}  // namespace

// Ended by the close button, the File menu, Ctrl+Q or the window manager: the next start shows the
// start page, and "Reopen last session" brings the three tabs back once.
TEST_P(NormalEnd, ReopenLastSessionBringsTheTabsBack) {
  SharedDataFolder folder;
  const EndCase& c = GetParam();
  auto port = first_run(
      [&](Harness& h, FixtureServer& server) {
        return three_tabs_with_a_favorite(h, server) && c.end(h) &&
               h.wait_until([&] { return !h.app().running(); }, 15s);
      },
      RunEnd::by_itself, c.own_display);
  ASSERT_TRUE(port.has_value()) << "the first run did not end as the user ends it";

  FixtureServer server(*port);
  serve_titles(server);
  Harness h;
  EXPECT_EQ(strip(h), Json({"New Tab"}));
  EXPECT_EQ(h.eval("return document.querySelector('#start').hidden;"), false);
  ASSERT_TRUE(h.wait_js("!document.querySelector('#reopen-session').disabled"));
  expect_favorite_and_history(h, server);

  h.eval("document.querySelector('#reopen-session').click();");
  EXPECT_TRUE(wait_strip(h, kThreeTabs, 1)) << strip(h) << " selected " << selected(h);
  EXPECT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'Page b - Wanderpane'"));
  EXPECT_TRUE(h.eval("return document.querySelector('#reopen-session').disabled;").get<bool>());
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, NormalEnd,
    ::testing::Values(
        EndCase{"CloseButton",
                [](Harness& h) {
                  h.eval("document.querySelector('#window-close').click();");
                  return true;
                }},
        EndCase{"FileMenuExit",
                [](Harness& h) {
                  auto exit = features::item(features::open_menu(h, ".menu-bar [data-menu=file]"), "Exit");
                  if (!exit.widget) return false;
                  // The chosen item ends the window; nothing is left to let go of the menu.
                  gtk_menu_shell_activate_item(GTK_MENU_SHELL(h.app().showing_menu()), exit.widget, TRUE);
                  return true;
                },
                true},
        EndCase{"CtrlQFromAPage",
                [](Harness& h) {
                  // The middle tab's page has the keyboard.
                  return features::page_placed_over_area(h, "page-2") &&
                         features::real_click_in_page(h, "page-2", "body") &&
                         h.wait_until([&] { return features::has_focus(h, "page-2"); }) &&
                         features::press_keys("ctrl+q");
                },
                true},
        EndCase{"WindowManager", [](Harness& h) { return h.close_window(); }}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

// The engine can lose the chrome's last write at the exit, the one that marks the session
// ended: here it never reaches the storage at all. The end is still a normal one.
TEST(DesktopSession, ANormalEndWhoseLastWriteIsLostIsStillANormalEnd) {
  SharedDataFolder folder;
  auto port = first_run(
      [&](Harness& h, FixtureServer& server) {
        if (!three_tabs_with_a_favorite(h, server)) return false;
        h.eval("const write = Storage.prototype.setItem;"
               "Storage.prototype.setItem = function (key, value) { if (key !== 'session') write.call(this, key, value); };");
        return close_by_the_button(h);
      },
      RunEnd::by_itself);
  ASSERT_TRUE(port.has_value()) << "the first run did not end as the user ends it";

  FixtureServer server(*port);
  serve_titles(server);
  Harness h;
  ASSERT_TRUE(h.wait_js("!document.querySelector('#reopen-session').disabled"));
  EXPECT_EQ(strip(h), Json({"New Tab"}));
  h.eval("document.querySelector('#reopen-session').click();");
  EXPECT_TRUE(wait_strip(h, kThreeTabs, 1)) << strip(h) << " selected " << selected(h);
}

// The chrome's engine process is killed: the chrome comes back by itself, the old page views
// are gone, and the same tabs are open again with the same one selected.
TEST(DesktopSession, AfterTheChromeEngineIsKilledTheSameTabsComeBack) {
  // Without the window's spare page view, whose engine process starts at its own time, the
  // chrome's is the only one before a page opens.
  Harness h([](shell::Config& config) { config.spare_child.enabled = false; });
  serve_titles(h.server());
  std::set<pid_t> chrome = testing_support::engine_web_processes();
  ASSERT_EQ(chrome.size(), 1u) << "before any page opens, only the chrome has an engine process";
  ASSERT_TRUE(three_tabs_with_a_favorite(h, h.server()));
  std::array<WebKitWebView*, 3> old_views{h.native("page-1"), h.native("page-2"), h.native("page-3")};
  for (auto& view : old_views) {
    ASSERT_NE(view, nullptr);
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
  }

  ASSERT_EQ(kill(*chrome.begin(), SIGKILL), 0);
  // Until the chrome is back, its document cannot answer: wait without asking it.
  ASSERT_TRUE(h.wait_js("JSON.stringify([...document.querySelectorAll('#tabs .tab-select span')].map(s => s.textContent)) === " +
                            Json(kThreeTabs.dump()).dump(),
                        20s))
      << "the chrome did not come back with its tabs";
  EXPECT_TRUE(wait_strip(h, kThreeTabs, 1)) << strip(h) << " selected " << selected(h);
  EXPECT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'Page b - Wanderpane'"));
  EXPECT_TRUE(h.wait_until([&] { return old_views == std::array<WebKitWebView*, 3>{}; }))
      << "an old page view outlived the chrome";
  expect_favorite_and_history(h, h.server());
  EXPECT_EQ(h.eval("return location.hash;"), "") << "a later reload of this document starts over";
}

// A chrome whose engine process keeps ending comes back three times in a minute; at the fourth
// end the window takes the window manager's frame, so that it can still be closed. The process
// is ended through the engine, which reports it at once (a killed one is reported when the
// engine notices; see the killed-chrome test above).
TEST(DesktopSession, AChromeThatKeepsEndingLeavesAWindowThatCloses) {
  Harness h;
  GtkWindow* window = GTK_WINDOW(h.window());
  for (int end = 1; end <= 4; ++end) {
    SCOPED_TRACE("end " + std::to_string(end));
    ASSERT_TRUE(h.wait_chrome_ready());
    ASSERT_TRUE(h.wait_js("window.__ended === undefined")) << "the chrome did not come back";
    EXPECT_FALSE(gtk_window_get_decorated(window));
    h.eval("window.__ended = true;");
    webkit_web_view_terminate_web_process(h.native("shell"));
  }
  EXPECT_TRUE(h.wait_until([&] { return gtk_window_get_decorated(window); }, 10s));
  EXPECT_TRUE(h.close_window()) << "the window stayed";
}

// A chrome that never answers the window manager's close request still lets the window go.
TEST(DesktopSession, TheWindowClosesWhileTheChromeIsBusy) {
  Harness h;
  webkit_web_view_evaluate_javascript(h.native("shell"), "setTimeout(() => { for (;;) {} }, 0)", -1, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  h.pump(200ms);
  EXPECT_TRUE(h.close_window()) << "the window stayed";
}
