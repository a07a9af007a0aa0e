// The chrome's tabs and its bridge to the page host, driven through the document and
// checked on both sides: what the chrome shows and which page views exist, where and how.
#include <asio/awaitable.hpp>

#include <cmath>

#include "chrome_driver.h"

using namespace testing_support;
using namespace chrome_testing;

namespace {

Response titled(const std::string& title) { return Response{200, "text/html", page(title, title)}; }

// Answers any path that no route of its own matches: the leading slash is dropped for the title,
// so /one is served as "Page one". The tests wait for these titles in the caption.
void serve_titles(Harness& h) {
  h.server().route("/", [](const std::string& path, const std::string&) { return titled("Page " + path.substr(1)); });
}

// Equal up to the rounding of fractional CSS pixels to widget pixels.
bool same_rect(const std::vector<int>& a, const std::vector<int>& b) {
  // A list without four numbers matches nothing, not even another such list, so a caller goes on
  // waiting instead of reading past the end.
  if (a.size() != 4 || b.size() != 4) return false;
  // Each number may be off by one: 10 against 11 passes, 10 against 12 does not.
  for (int i = 0; i < 4; ++i)
    if (std::abs(a[i] - b[i]) > 1) return false;
  return true;
}

bool page_covers_viewport(Harness& h, const std::string& label) {
  raise_window(h);
  // Both rectangles are read again on each poll, so a page view that is still catching up with the
  // layout has up to five seconds to match it.
  return h.wait_until([&] { return h.visible(label) && same_rect(bounds(h, label), viewport_rect(h)); }, 5s);
}

// Takes a page view's label before the chrome does, so that its open_page fails in the shell.
asio::awaitable<void> occupy_label(shell::App* app, std::string label, shell::ViewRef* out, bool* done) {
  // The label is a parameter by value and lives in the coroutine's frame across the wait. `out`
  // and `done` point to the caller's variables, which must stay alive until `done` is set.
  shell::ChildSpec spec;
  spec.label = std::move(label);
  spec.url = "about:blank";
  std::string window = "shell";
  auto created = co_await app->add_child(std::move(window), std::move(spec));
  // On failure `out` stays empty and `done` is still set, so the caller's wait ends and its check
  // of the reference reports the failure.
  if (created) *out = created.value();
  *done = true;
}

}  // namespace

TEST(ChromeTabs, ClosingTheOnlyTabMakesAFreshOneWithTheNextId) {
  Harness h;
  serve_titles(h);
  // The page view's label carries the tab's id: tab 1 loads into page-1.
  ASSERT_TRUE(browse(h, h.server().url("/one"), "Page one"));
  ASSERT_EQ(page_views(h), std::vector<std::string>{"page-1"});
  EXPECT_TRUE(disabled(h, "reopen"));

  close_tab_button(h, 1);
  ASSERT_TRUE(wait_current(h, 2));
  EXPECT_EQ(tab_ids(h), std::vector<int>{2});
  EXPECT_FALSE(hidden(h, "start"));
  EXPECT_TRUE(hidden(h, "error"));
  EXPECT_EQ(text_of(h, "#caption-title"), "Wanderpane");
  EXPECT_EQ(value_of(h, "address"), "");
  // The closed tab took its page view with it, and the fresh tab gets none before its first load.
  EXPECT_TRUE(page_views(h).empty());
  EXPECT_FALSE(disabled(h, "reopen")) << "the closed tab had an address";

  // Home adds a tab even though the current one is still blank, so the strip goes from 2 to 2, 3.
  click(h, "#home");
  ASSERT_TRUE(wait_current(h, 3));
  EXPECT_EQ(tab_ids(h), (std::vector<int>{2, 3}));
}

TEST(ChromeTabs, ClosingTheCurrentTabSelectsItsRightNeighbourOrTheNewRightmost) {
  Harness h;
  // With the tab present at the start, three clicks give ids 1 to 4, and the last one made is
  // current.
  for (int i = 0; i < 3; ++i) click(h, "#home");
  ASSERT_TRUE(wait_current(h, 4));
  ASSERT_EQ(tab_ids(h), (std::vector<int>{1, 2, 3, 4}));

  // Tab 2 sits in the middle with neighbours on both sides, so selecting 3 rather than 1 shows
  // that the right one is preferred.
  click_tab(h, 2);
  ASSERT_TRUE(wait_current(h, 2));
  close_tab_button(h, 2);
  ASSERT_TRUE(wait_current(h, 3));
  EXPECT_EQ(tab_ids(h), (std::vector<int>{1, 3, 4}));

  // Nothing lies to the right of tab 4, so the selection falls back to tab 3, the rightmost that
  // remains.
  click_tab(h, 4);
  ASSERT_TRUE(wait_current(h, 4));
  close_tab_button(h, 4);
  ASSERT_TRUE(wait_current(h, 3));
  EXPECT_EQ(tab_ids(h), (std::vector<int>{1, 3}));

  // Tabs that never loaded have no page view: a close_page would fail and keep them open.
  close_tab_button(h, 1);
  // Tab 3 is current both before and after this close, so waiting for the current tab would return
  // at once; the strip is what changes.
  ASSERT_TRUE(h.wait_until([&] { return tab_ids(h) == std::vector<int>{3}; }));
  EXPECT_EQ(current_id(h), 3);
  EXPECT_EQ(status(h), "Done");
  EXPECT_TRUE(disabled(h, "reopen")) << "tabs without an address are not remembered";

  // The highest id left is 3, but 4 was already given out, so the next is 5.
  click(h, "#home");
  ASSERT_TRUE(wait_current(h, 5)) << "ids are never reused";
  EXPECT_EQ(tab_ids(h), (std::vector<int>{3, 5}));
}

TEST(ChromeTabs, ClosingAnotherTabFromTheOverviewEndsItWhenOneTabRemains) {
  Harness h;
  click(h, "#home");
  ASSERT_TRUE(wait_current(h, 2));
  click(h, "#quick-tabs");
  ASSERT_TRUE(h.wait_js("!document.getElementById('overview').hidden"));
  EXPECT_TRUE(hidden(h, "start"));
  // The first item is tab 1 while tab 2 is current, so this closes a tab without changing the
  // selection.
  click(h, "#overview-list .overview-item:first-child .tab-close");
  ASSERT_TRUE(h.wait_until([&] { return tab_ids(h) == std::vector<int>{2}; }));
  EXPECT_TRUE(h.wait_js("document.getElementById('overview').hidden"));
  EXPECT_FALSE(hidden(h, "start"));
  EXPECT_TRUE(hidden(h, "quick-tabs"));
}

TEST(ChromeTabs, ClosedTabsKeepTheTwentyNewest) {
  Harness h;
  // Addresses with a user name: the page host refuses them, so the tabs get an address but
  // no page view, which keeps this test light.
  auto address = [&](int n) { return "http://u:p@127.0.0.1:" + std::to_string(h.server().port()) + "/" + std::to_string(n); };
  // Each event opens one more tab beside the blank tab 1, giving ids 2 to 22: 21 tabs with an
  // address, one more than the list of closed tabs holds.
  for (int id = 2; id <= 22; ++id) ASSERT_TRUE(h.app().emit("shell", "browser:open", Json(address(id)).dump()));
  ASSERT_TRUE(wait_current(h, 22));
  ASSERT_TRUE(h.wait_js("document.getElementById('error-detail').textContent !== ''"));
  EXPECT_TRUE(page_views(h).empty());
  EXPECT_EQ(text_of(h, "#error-detail"), "Enter a valid HTTP or HTTPS address.");

  // Closing in id order makes tab 2 the oldest entry, so it is the one dropped when tab 22 is
  // closed.
  for (int id = 2; id <= 22; ++id) close_tab_button(h, id);
  ASSERT_TRUE(h.wait_until([&] { return tab_ids(h) == std::vector<int>{1}; }));
  ASSERT_FALSE(disabled(h, "reopen"));

  std::vector<std::string> reopened;
  // The loop also stops once the button is disabled, so a list that is too short shows up as a
  // difference in the comparison below.
  for (int i = 0; i < 20 && !disabled(h, "reopen"); ++i) {
    click(h, "#reopen");
    // Reopened tabs get new ids, 23 to 42, not the ones they had.
    ASSERT_TRUE(wait_current(h, 23 + i));
    ASSERT_TRUE(h.wait_js("document.querySelector('#status').textContent === 'Page unavailable'"));
    reopened.push_back(value_of(h, "address"));
  }
  std::vector<std::string> expected;
  for (int id = 22; id >= 3; --id) expected.push_back(address(id));
  EXPECT_EQ(reopened, expected) << "newest first; the first closed tab was pushed out";
  EXPECT_TRUE(disabled(h, "reopen"));
}

TEST(ChromeLoads, AFirstLoadOpensThePageAtTheStoredZoomALaterLoadOnlyNavigates) {
  Harness h;
  serve_titles(h);
  // The zoom is stored before the reload so that the chrome starts with it and has it ready for
  // the first load.
  h.eval("localStorage.setItem('pageZoom', '1.5');");
  h.reload_chrome();
  ASSERT_TRUE(browse(h, h.server().url("/a"), "Page a"));
  WebKitWebView* first = h.native("page-1");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(h.wait_until([&] { return webkit_web_view_get_zoom_level(first) == 1.5; }));
  EXPECT_EQ(value_of(h, "zoom"), "1.5");

  // A later load that sent the zoom again would undo this.
  webkit_web_view_set_zoom_level(first, 1.0);
  ASSERT_TRUE(browse(h, h.server().url("/b"), "Page b"));
  EXPECT_EQ(h.native("page-1"), first) << "the same page view loads the second address";
  EXPECT_EQ(page_views(h), std::vector<std::string>{"page-1"});
  // A zoom sent late could arrive after the caption has changed, so the loop runs a little longer
  // before the level is read.
  h.pump(100ms);
  EXPECT_EQ(webkit_web_view_get_zoom_level(first), 1.0);
  EXPECT_EQ(h.server().hits("/a"), 1);
  EXPECT_EQ(h.server().hits("/b"), 1);
}

TEST(ChromeLoads, ThePageViewCoversTheViewportAndFollowsIt) {
  Harness h;
  serve_titles(h);
  ASSERT_TRUE(browse(h, h.server().url("/a"), "Page a"));
  ASSERT_TRUE(page_covers_viewport(h, "page-1")) << "viewport " << Json(viewport_rect(h)) << " page " << Json(bounds(h, "page-1"));

  std::vector<int> before = viewport_rect(h);
  h.resize(1000, 640);
  // The viewport must be seen to change first; otherwise the next check could pass on the old
  // layout, where page and viewport still agree.
  ASSERT_TRUE(h.wait_until([&] { return viewport_rect(h) != before; }));
  EXPECT_TRUE(page_covers_viewport(h, "page-1")) << "viewport " << Json(viewport_rect(h)) << " page " << Json(bounds(h, "page-1"));

  before = viewport_rect(h);
  // Hiding the bar moves the viewport while the window keeps its size, so following window resizes
  // alone would not be enough.
  h.eval("document.querySelector('.favorites-bar').hidden = true;");
  ASSERT_TRUE(h.wait_until([&] { return viewport_rect(h) != before; }));
  EXPECT_LT(viewport_rect(h)[1], before[1]) << "the page area moves up";
  EXPECT_TRUE(page_covers_viewport(h, "page-1")) << "viewport " << Json(viewport_rect(h)) << " page " << Json(bounds(h, "page-1"));
}

TEST(ChromeLoads, AFailedOpenShowsTheErrorPageAndTryAgainOpensAgain) {
  Harness h;
  serve_titles(h);
  shell::ViewRef occupier;
  bool occupied = false;
  h.app().spawn([&]() { return occupy_label(&h.app(), "page-1", &occupier, &occupied); });
  ASSERT_TRUE(h.wait_until([&] { return occupied; }));
  // Without the occupier the label would be free and the open below would succeed.
  ASSERT_TRUE(occupier);

  std::string address = h.server().url("/a");
  type_and_submit(h, "address", address);
  ASSERT_TRUE(h.wait_js("!document.getElementById('error').hidden"));
  EXPECT_EQ(text_of(h, "#error-detail"), "A web view labelled page-1 already exists.");
  EXPECT_EQ(status(h), "Page unavailable");
  EXPECT_TRUE(hidden(h, "start"));
  EXPECT_TRUE(disabled(h, "reload")) << "the tab is not ready";
  EXPECT_EQ(value_of(h, "address"), address);
  // The open fails before anything is loaded, so the single hit at the end belongs to the retry.
  EXPECT_EQ(h.server().hits("/a"), 0);

  // The retry asks for the label page-1 again, so its holder has to be closed first.
  ASSERT_TRUE(h.app().close(occupier));
  occupier.reset();
  click(h, "#retry");
  ASSERT_TRUE(wait_caption(h, "Page a"));
  EXPECT_TRUE(hidden(h, "error"));
  EXPECT_EQ(h.server().hits("/a"), 1);
  EXPECT_TRUE(page_covers_viewport(h, "page-1"));
}

TEST(ChromeStall, ALoadThePageNeverTakesUpEndsOnTheErrorPage) {
  Harness h;
  serve_titles(h);
  // A 204 answer has no document, so the engine stays on the page it has and the new address never
  // becomes the page's own.
  h.server().route("/empty", [](auto&, auto&) { return Response{204, "text/html", ""}; });
  ASSERT_TRUE(browse(h, h.server().url("/a"), "Page a"));
  std::string empty = h.server().url("/empty");
  type_and_submit(h, "address", empty);
  ASSERT_TRUE(h.wait_js("!document.getElementById('error').hidden"));
  EXPECT_EQ(text_of(h, "#error-detail"), "Check the address " + empty + " and your connection.");
  EXPECT_EQ(status(h), "Page unavailable");
  EXPECT_EQ(h.server().hits("/empty"), 1);
  // page-1 still holds /a, so it has to be hidden or it would cover the error page.
  EXPECT_TRUE(h.wait_until([&] { return !h.visible("page-1"); })) << "the error page shows instead of the page";
}

TEST(ChromeStall, APageEventWithTheNewAddressEndsTheWatch) {
  Harness h;
  serve_titles(h);
  h.server().route("/late-empty", [](auto&, auto&) { return Response{204, "text/html", "", 1500ms}; });
  ASSERT_TRUE(browse(h, h.server().url("/a"), "Page a"));
  std::string late = h.server().url("/late-empty");
  type_and_submit(h, "address", late);
  // While the answer is held back the page is loading, so no poll counts a stall yet.
  ASSERT_TRUE(h.wait_until([&] { return h.server().hits("/late-empty") == 1; }));
  // Sent while the answer is held back, this event names the awaited address, which ends the watch
  // before the page falls idle at /a.
  ASSERT_TRUE(h.app().emit("shell", "browser:page", Json{{"id", 1}, {"url", late}, {"title", nullptr}, {"loading", true}}.dump()));
  // The 204 leaves the page idle at /a; the polls see that, then several more run.
  ASSERT_TRUE(h.wait_js("document.querySelector('#status').textContent === 'Done'", 10s));
  h.pump(1500ms);
  EXPECT_TRUE(hidden(h, "error")) << text_of(h, "#error-detail");
  EXPECT_TRUE(h.visible("page-1"));
}

TEST(ChromeStall, APageStateAnswerAfterATabSwitchChangesNothing) {
  Harness h;
  serve_titles(h);
  ASSERT_TRUE(browse(h, h.server().url("/a"), "Page a"));
  click(h, "#home");
  ASSERT_TRUE(wait_current(h, 2));
  click_tab(h, 1);
  ASSERT_TRUE(wait_current(h, 1));
  // A page event moves the chrome's idea of tab 1 away from where its page is; the poll it
  // starts at once answers the page's real address, which then wins.
  Json moved = {{"id", 1}, {"url", "http://moved.test/"}, {"title", ""}, {"loading", false}};
  // Dispatched inside the chrome's document, so the label can be checked right after, before the
  // poll's answer replaces the address.
  h.eval(dispatch_js("browser:page", moved));
  // The event's title is empty, so the label falls back to the address's host.
  EXPECT_EQ(tab_label(h, 1), "moved.test");
  ASSERT_TRUE(h.wait_until([&] { return value_of(h, "address") == h.server().url("/a"); })) << "the poll brings the page's address";

  // Same again, but the tab switch lands while that poll waits for its answer.
  h.eval(dispatch_js("browser:page", moved) + "document.querySelector('#tabs [data-tab=\"2\"]').click();");
  ASSERT_TRUE(wait_current(h, 2));
  ASSERT_TRUE(h.wait_until([&] { return !h.visible("page-1"); }));
  // Gives the late answer time to arrive; without the pause the check below could pass merely
  // because it came too early.
  h.pump(300ms);
  // A new tab rebuilds the strip from the state without polling tab 1.
  click(h, "#home");
  ASSERT_TRUE(wait_current(h, 3));
  EXPECT_EQ(tab_label(h, 1), "moved.test") << "the late answer was applied to a tab no longer shown";
}

TEST(ChromeEvents, OpenEventOpensTheAddressInANewTabAtTheEnd) {
  Harness h;
  serve_titles(h);
  click(h, "#home");
  ASSERT_TRUE(wait_current(h, 2));
  // With tab 1 current, a tab placed next to it would give 1, 3, 2; the order 1, 2, 3 shows that
  // it goes to the end.
  click_tab(h, 1);
  ASSERT_TRUE(wait_current(h, 1));
  // The field has had the keyboard since the start; the page's window must not give it back.
  h.eval("document.activeElement.blur();");
  std::string address = h.server().url("/x");
  ASSERT_TRUE(h.app().emit("shell", "browser:open", Json(address).dump()));
  ASSERT_TRUE(wait_current(h, 3));
  EXPECT_EQ(tab_ids(h), (std::vector<int>{1, 2, 3}));
  ASSERT_TRUE(wait_caption(h, "Page x"));
  EXPECT_EQ(page_views(h), std::vector<std::string>{"page-3"});
  EXPECT_TRUE(page_covers_viewport(h, "page-3"));
  EXPECT_NE(h.eval("return document.activeElement?.id ?? null;"), Json("address")) << "the field does not get the focus";
}

TEST(ChromeEvents, ContextForAnotherTabAndEventsForUnknownIdsAreIgnored) {
  Harness h;
  serve_titles(h);
  ASSERT_TRUE(browse(h, h.server().url("/a"), "Page a"));
  click(h, "#home");
  ASSERT_TRUE(wait_current(h, 2));
  // The strip's whole markup is kept, so a change to any label, order or selection by the events
  // below would show.
  Json strip = h.eval("return document.getElementById('tabs').innerHTML;");

  // Tab 1 exists but is not current, and no tab has id 99; neither may bring up a menu.
  ASSERT_TRUE(h.app().emit("shell", "browser:context", "1"));
  ASSERT_TRUE(h.app().emit("shell", "browser:context", "99"));
  ASSERT_TRUE(h.app().emit("shell", "browser:page", Json{{"id", 99}, {"url", "http://other.test/"}, {"title", "Other"}, {"loading", false}}.dump()));
  // This id is known, but every other field is null, so there is nothing to apply to the tab.
  ASSERT_TRUE(h.app().emit("shell", "browser:page", Json{{"id", 2}, {"url", nullptr}, {"title", nullptr}, {"loading", nullptr}}.dump()));
  // That nothing happens cannot be waited for, so the events get a fixed time to take effect.
  h.pump(400ms);
  EXPECT_EQ(h.app().showing_menu(), nullptr);
  EXPECT_EQ(h.eval("return document.getElementById('tabs').innerHTML;"), strip);
  EXPECT_EQ(tab_ids(h), (std::vector<int>{1, 2}));
  EXPECT_EQ(status(h), "Done");
  EXPECT_FALSE(hidden(h, "start"));

  // The same event for the current tab does open the page menu.
  ASSERT_TRUE(h.app().emit("shell", "browser:context", "2"));
  ASSERT_TRUE(h.wait_until([&] { return h.app().showing_menu() != nullptr; }));
  gtk_menu_shell_cancel(GTK_MENU_SHELL(h.app().showing_menu()));
  EXPECT_TRUE(h.wait_until([&] { return h.app().showing_menu() == nullptr; }));
}
