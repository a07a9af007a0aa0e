// A restored tab goes back and forward where it went before the program ended, killed or ended
// by the user, and a reopened closed tab where it went before it closed; what a page or a damaged
// store puts into that history changes nothing else.
#include <signal.h>

#include "desktop_support.h"
#include "features_support.h"
#include "real_input.h"
#include "pages/page_watch.h"
#include "shell/child_history.h"

using namespace desktop;

namespace {

std::string caption(const std::string& title) { return title + " - Wanderpane"; }

bool caption_is(Harness& h, const std::string& title) {
  return h.wait_js("document.querySelector('#caption-title').textContent === " + Json(caption(title)).dump() +
                   " && document.querySelector('#status').textContent === 'Done'",
                   20s);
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
  }, 20s);
}

// Whether the current tab's page view has finished loading the page at `path`. The strip names
// a restored tab by its stored title before its load starts, and a Back pressed while the first
// load of a restored list still runs can be lost in the engine.
bool page_loaded(Harness& h, const std::string& path) {
  return h.wait_until([&] {
    WebKitWebView* view = h.native(features::current_page(h));
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri && std::string_view(uri).ends_with(path) && !webkit_web_view_is_loading(view);
  }, 20s);
}

// The restored tab shows b, and its Back and Forward lead to a and c.
void expect_back_and_forward(Harness& h) {
  ASSERT_TRUE(caption_is(h, "Page b"));
  ASSERT_TRUE(page_loaded(h, "/b"));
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
        return back_in_the_middle(h, server) && close_by_the_button(h);
      },
      RunEnd::by_itself);
  ASSERT_TRUE(port.has_value()) << "the first run did not end as the user ends it";

  FixtureServer server(*port);
  serve_titles(server);
  Harness h;
  // The program records the normal end itself, so the session waits on the start page, whether
  // or not the chrome's own last write of its end reached the store.
  ASSERT_TRUE(h.wait_js("!document.querySelector('#reopen-session').disabled"));
  EXPECT_EQ(strip(h), Json({"New Tab"}));
  EXPECT_FALSE(h.eval("return document.querySelector('#start').hidden;").get<bool>());
  h.eval("document.querySelector('#reopen-session').click();");
  expect_back_and_forward(h);
}

namespace {

std::string base64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string encoded(text);
  g_free(text);
  return encoded;
}

std::string unbase64(const std::string& text) {
  gsize size = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &size);
  std::string decoded(reinterpret_cast<const char*>(bytes), size);
  g_free(bytes);
  return decoded;
}

// Every `from` in `bytes` as `to`, of the same length, so the serialization keeps its shape.
std::string replaced(std::string bytes, const std::string& from, const std::string& to) {
  for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
    bytes.replace(at, from.size(), to);
  return bytes;
}

// Opens tab `id`'s page view at `url` with `history`, as the chrome does for a restored tab,
// and waits for its load to finish there.
bool open_restored(Harness& h, int id, const std::string& url, const std::string& history) {
  Json args = {{"id", id}, {"url", url}, {"user", false}, {"history", history}};
  Json answer = h.eval("return window.__varnelle.invoke('open_page', " + args.dump() + ").then(() => 'opened', (why) => why);");
  if (answer != "opened") {
    ADD_FAILURE() << answer;
    return false;
  }
  std::string label = "page-" + std::to_string(id);
  return h.wait_until([&] {
    WebKitWebView* view = h.native(label);
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri && uri == url && !webkit_web_view_is_loading(view) && webkit_web_view_get_estimated_load_progress(view) == 1.0;
  });
}

}  // namespace

// A stored history that the page host did not keep as it stands (damaged, or edited) is skipped:
// the tab opens its address with no way back or forward, and no entry of it is ever reachable.
TEST(DesktopRestore, AStoredHistoryThatIsNotOneThePageHostKeptIsSkipped) {
  Harness h;
  FixtureServer& server = h.server();
  ASSERT_TRUE(back_in_the_middle(h, server));
  const std::string genuine = history_text(h, "page-1");
  const std::string a = server.url("/a");
  const std::string b = server.url("/b");
  const std::string file = "file:///" + std::string(a.size() - 8, 'x');

  struct Case {
    std::string name, url, history;
    bool kept;
  };
  const Case cases[] = {
      {"the genuine history", b, genuine, true},
      {"not base64", b, "not base64!", false},
      {"base64 of other bytes", b, base64("hello, this is no session state at all"), false},
      {"cut in half", b, genuine.substr(0, genuine.size() / 8 * 4), false},
      {"an entry that is a file", b, base64(replaced(unbase64(genuine), a, file)), false},
      {"its current entry another address than the tab's", a, genuine, false},
      {"longer than the page host keeps", b, std::string(65540, 'A'), false},
  };
  int id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(open_restored(h, ++id, c.url, c.history));
    WebKitWebView* view = h.native("page-" + std::to_string(id));
    EXPECT_EQ(webkit_web_view_can_go_back(view) == TRUE, c.kept);
    EXPECT_EQ(webkit_web_view_can_go_forward(view) == TRUE, c.kept);
    for (const std::string& address : shell::history_addresses(view))
      EXPECT_TRUE(address.starts_with("http://127.0.0.1:")) << address;
    EXPECT_FALSE(varnelle::load_started_by_user(view)) << "a restored load is not the user's";
  }
}

// A page that piles up history, with large state objects or long addresses, leaves the tab in
// the session with its address and no history: the storage holds no more than a plain tab.
TEST(DesktopRestore, APageThatPilesUpHistoryFillsNoStorage) {
  Harness h;
  FixtureServer& server = h.server();
  serve_titles(server);
  struct Case {
    std::string name, script;
  };
  const Case cases[] = {
      {"large state objects", "for (let i = 0; i < 90; i++) history.pushState('x'.repeat(20000) + i, '', '?' + i);"},
      {"long addresses", "history.pushState(null, '', '?' + 'y'.repeat(3000));"},
  };
  std::size_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each page in a tab of its own: a tab's history holds what its pages did before.
    std::string title = "Page plain" + std::to_string(++count);
    ASSERT_TRUE(count == 1 ? browse(h, server.url("/plain" + std::to_string(count)), title)
                           : open_tab(h, server.url("/plain" + std::to_string(count)), title));
    std::string label = features::current_page(h);
    auto last_tab = [&] {
      Json tabs = stored_tabs(h);
      return tabs.size() == count ? tabs.back() : Json();
    };
    ASSERT_TRUE(h.wait_until([&] { return last_tab().contains("history"); })) << "a plain page's history is kept";
    h.eval(label, c.script + " return true;");
    EXPECT_TRUE(h.wait_until([&] { return last_tab().is_object() && !last_tab().contains("history"); }))
        << stored_tabs(h).dump().substr(0, 300);
    h.pump(500ms);
    EXPECT_FALSE(last_tab().contains("history"));
    EXPECT_LT(h.eval("return localStorage.getItem('session').length;").get<int>(), 5000 * static_cast<int>(count));
  }
}

// Tabs whose histories together pass the session's budget all stay in it: their histories give
// way, from the end of the strip, the selected tab's last.
TEST(DesktopRestore, HistoriesGiveWayBeforeTabs) {
  Harness h;
  FixtureServer& server = h.server();
  // Each page's entry holds a large state object: some 38 KB of history per tab.
  server.route("/big", [](const std::string& path, const std::string&) {
    return Response{200, "text/html",
                    testing_support::page("Page " + path.substr(1),
                                          "<script>history.replaceState('x'.repeat(38000), '');</script>")};
  });
  constexpr std::size_t kTabs = 14;
  for (std::size_t tab = 1; tab <= kTabs; ++tab) {
    std::string name = "big" + std::to_string(tab);
    ASSERT_TRUE(tab == 1 ? browse(h, server.url("/" + name), "Page " + name)
                         : open_tab(h, server.url("/" + name), "Page " + name));
  }
  auto with_history = [&] {
    std::vector<bool> kept;
    for (const Json& tab : stored_tabs(h)) kept.push_back(tab.contains("history"));
    return kept;
  };
  // The page host has sent every tab's history once the selected one is kept.
  EXPECT_TRUE(h.wait_until([&] {
    auto kept = with_history();
    return kept.size() == kTabs && kept.back();
  }, 20s)) << stored_tabs(h).size() << " tabs stored";
  auto kept = with_history();
  ASSERT_EQ(kept.size(), kTabs) << "a tab gave way before the histories";
  EXPECT_TRUE(kept.front()) << "the first tabs keep theirs: " << stored_tabs(h)[0].value("history", "").size();
  EXPECT_FALSE(kept[kTabs - 2]) << "the tab before the selected one gave its history first";
  EXPECT_LE(h.eval("return localStorage.getItem('session').length;").get<int>(), 500000);
}

namespace {

// The stored session's entry of the tab with page view `label`, or null.
Json stored_tab(Harness& h, const std::string& label) {
  int position = h.eval("return [...document.querySelectorAll('#tabs .tab')].findIndex(t => 'page-' + t.dataset.id === " +
                        Json(label).dump() + ");").get<int>();
  Json tabs = stored_tabs(h);
  return position >= 0 && static_cast<std::size_t>(position) < tabs.size() ? tabs[position] : Json();
}

bool stored_history_is(Harness& h, const std::string& label, const std::string& history) {
  return h.wait_until([&] { return stored_tab(h, label).value("history", "") == history; }, 20s);
}

// A new tab that went a, b and c, once the chrome holds its history as the view has it at c;
// `at_b` is the history it held at b.
std::optional<std::string> new_tab_through_a_b_c(Harness& h, FixtureServer& server, std::string& at_b) {
  if (!open_tab(h, server.url("/a"), "Page a") || !browse(h, server.url("/b"), "Page b")) return std::nullopt;
  std::string label = features::current_page(h);
  at_b = history_text(h, label);
  if (!stored_history_is(h, label, at_b) || !browse(h, server.url("/c"), "Page c") ||
      !stored_history_is(h, label, history_text(h, label)))
    return std::nullopt;
  // A load's last change has been sent: nothing later replaces what the chrome holds now.
  h.pump(500ms);
  return label;
}

}  // namespace

// A closed tab comes back showing its last page with the way back it had; a history that does
// not hold for that page (damaged, from before its last load, none at all) gives a plain load of
// the page, with nothing to go back or forward to.
TEST(DesktopRestore, AReopenedTabGoesBackAsBeforeItClosed) {
  Harness h;
  FixtureServer& server = h.server();
  serve_titles(server);
  ASSERT_TRUE(browse(h, server.url("/keep"), "Page keep"));
  struct Case {
    std::string name;
    std::function<Json(const std::string& at_b)> state;  // what the chrome last heard; none: the real one
    bool kept;
  };
  const std::vector<Case> cases = {
      {"the history it had", nullptr, true},
      {"base64 of other bytes", [](const std::string&) { return Json(base64("no session state at all")); }, false},
      {"cut in half", [](const std::string& at_b) { return Json(at_b.substr(0, at_b.size() / 8 * 4)); }, false},
      {"its history from before its last page", [](const std::string& at_b) { return Json(at_b); }, false},
      {"none", [](const std::string&) { return Json(nullptr); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string at_b;
    auto label = new_tab_through_a_b_c(h, server, at_b);
    ASSERT_TRUE(label.has_value());
    if (c.state) {
      Json payload = {{"id", std::stoi(label->substr(5))}, {"state", c.state(at_b)}};
      h.eval("window[Symbol.for('varnelle.dispatch')]('browser:history', " + payload.dump() + ");");
    }
    h.eval("document.querySelector('#tabs .tab.active .tab-close').click();");
    ASSERT_TRUE(h.wait_until([&] { return h.native(*label) == nullptr && strip(h).size() == 1; }));
    ASSERT_TRUE(h.wait_js("!document.querySelector('#reopen').disabled"));
    h.eval("document.querySelector('#reopen').click();");
    ASSERT_TRUE(caption_is(h, "Page c"));
    ASSERT_TRUE(page_loaded(h, "/c"));
    std::string reopened = features::current_page(h);
    ASSERT_NE(reopened, *label);
    WebKitWebView* view = h.native(reopened);
    if (c.kept) {
      ASSERT_TRUE(h.wait_js("!document.querySelector('#back').disabled")) << "the reopened tab has no way back";
      EXPECT_TRUE(h.eval("return document.querySelector('#forward').disabled;").get<bool>());
      h.eval("document.querySelector('#back').click();");
      EXPECT_TRUE(caption_is(h, "Page b"));
      h.eval("document.querySelector('#back').click();");
      EXPECT_TRUE(caption_is(h, "Page a"));
      EXPECT_TRUE(h.wait_js("document.querySelector('#back').disabled"));
    } else {
      h.pump(300ms);
      EXPECT_FALSE(webkit_web_view_can_go_back(view));
      EXPECT_FALSE(webkit_web_view_can_go_forward(view));
      for (const std::string& address : shell::history_addresses(view)) EXPECT_EQ(address, server.url("/c"));
      EXPECT_TRUE(h.eval("return ['#back', '#forward'].every(s => document.querySelector(s).disabled);").get<bool>());
    }
    h.eval("document.querySelector('#tabs .tab.active .tab-close').click();");
    ASSERT_TRUE(h.wait_until([&] { return strip(h).size() == 1; }));
  }
}
