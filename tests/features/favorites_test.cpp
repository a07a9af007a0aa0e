// Favorites, the address history and closed tabs, through the chrome as a user drives it.
#include "features_support.h"

#include <glib/gstdio.h>

#include <filesystem>

using namespace features;

namespace {

Json strip_titles(Harness& h, const std::string& selector) {
  return h.eval("return [...document.querySelectorAll(" + Json(selector).dump() +
                ")].map(b => [b.textContent, b.title, b.dataset.url]);");
}

// The history's addresses as the chrome keeps them: it writes them back whenever they change,
// and at start when what it read differs.
Json history_addresses(Harness& h) {
  return h.eval("return JSON.parse(localStorage.getItem('history') ?? '[]').map(e => e.url);");
}

}  // namespace

// Adding twice keeps one entry; the title is the tab's label at that moment; the three
// places list the favorites, and show their empty texts once the last one is removed.
TEST(FeaturesFavorites, AddTwiceTitlesAndThePlaces) {
  PrivateDisplay display;
  Harness h;
  serve_pages(h);
  EXPECT_EQ(text_of(h, "#start-favorites-list"), "Saved pages appear here.");
  EXPECT_EQ(text_of(h, "#favorites-list"), "Select + next to Favorites to save the current page.");
  EXPECT_EQ(h.eval("return document.querySelector('#bookmark').disabled;"), true);
  click(h, "#bookmark");
  EXPECT_EQ(text_of(h, "#favorites-strip"), "");

  std::string titled = h.server().url("/Titled");
  ASSERT_TRUE(load(h, titled, "Titled - Wanderpane"));
  click(h, "#bookmark");
  EXPECT_EQ(text_of(h, "#status"), "Added to Favorites");
  click(h, "#bookmark");
  EXPECT_EQ(text_of(h, "#status"), "Already in Favorites");

  std::string untitled = h.server().url("/untitled");
  ASSERT_TRUE(load(h, untitled, "127.0.0.1 - Wanderpane"));
  ASSERT_TRUE(open_and_choose(h, ".menu-bar [data-menu=favorites]", "Add to Favorites…"));
  ASSERT_TRUE(h.wait_js("document.querySelector('#status').textContent === 'Added to Favorites'"));

  Json expected = Json::array({Json::array({"Titled", "Titled", titled}), Json::array({"127.0.0.1", "127.0.0.1", untitled})});
  EXPECT_EQ(strip_titles(h, "#favorites-strip button"), expected);
  EXPECT_EQ(strip_titles(h, "#start-favorites-list button"), expected);
  EXPECT_EQ(strip_titles(h, "#favorites-list .favorite-link"), expected);
  EXPECT_EQ(h.eval("return localStorage.getItem('favorites');"),
            Json::array({{{"title", "Titled"}, {"url", titled}}, {{"title", "127.0.0.1"}, {"url", untitled}}}).dump());

  // The panel's remove buttons empty the list; the two empty texts come back.
  click(h, "#favorites");
  ASSERT_TRUE(h.wait_js("!document.querySelector('#favorites-panel').hidden"));
  EXPECT_EQ(h.eval("return [...document.querySelectorAll('#favorites-list .tab-close')].map(b => b.getAttribute('aria-label'));"),
            Json({"Remove Titled", "Remove 127.0.0.1"}));
  click(h, "#favorites-list .tab-close");
  click(h, "#favorites-list .tab-close");
  EXPECT_EQ(text_of(h, "#favorites-strip"), "");
  EXPECT_EQ(text_of(h, "#start-favorites-list"), "Saved pages appear here.");
  EXPECT_EQ(text_of(h, "#favorites-list"), "Select + next to Favorites to save the current page.");
  EXPECT_EQ(h.eval("return localStorage.getItem('favorites');"), "[]");
}

// Stored entries that are not web addresses, or whose title is not text, are dropped.
TEST(FeaturesFavorites, StoredEntriesAreValidated) {
  PrivateDisplay display;
  Harness h;
  h.eval(R"js(
    localStorage.setItem("favorites", JSON.stringify([
      {title: "Good", url: "https://example.test/"},
      {title: "Ftp", url: "ftp://example.test/"},
      {title: 7, url: "http://example.test/seven"},
      {url: "http://example.test/untitled"},
      {title: "Script", url: "javascript:alert(1)"},
      "http://example.test/plain",
      {title: "Upper", url: "HTTP://EXAMPLE.TEST/UP"},
    ]));
    localStorage.setItem("history", JSON.stringify(["https://a.test/", "file:///etc/passwd", 5, "HTTPS://B.TEST/"]));
  )js");
  h.reload_chrome();
  EXPECT_EQ(h.eval("return [...document.querySelectorAll('#favorites-strip button')].map(b => b.textContent);"),
            Json({"Good", "Upper"}));
  EXPECT_EQ(history_addresses(h), Json({"https://a.test/", "HTTPS://B.TEST/"}));

  h.eval("localStorage.setItem('favorites', '{\"title\": \"x\"}'); localStorage.setItem('history', 'not json');");
  h.reload_chrome();
  EXPECT_EQ(text_of(h, "#start-favorites-list"), "Saved pages appear here.");
  EXPECT_EQ(history_addresses(h), Json::array());
}

// The history: newest first, a visit moves an address to the front, at most 1,000 are kept,
// the history arrow's menu shows 12, and deleting it leaves the favorites.
TEST(FeaturesFavorites, HistoryOrderLimitAndDeletion) {
  PrivateDisplay display;
  Harness h;
  serve_pages(h);
  h.eval("const list = []; for (let i = 0; i < 1000; i++) list.push('http://seed.test/' + i);"
         "localStorage.setItem('history', JSON.stringify(list));");
  h.reload_chrome();
  ASSERT_EQ(history_addresses(h).size(), 1000u);

  std::string first = h.server().url("/first");
  ASSERT_TRUE(load(h, first, "first - Wanderpane"));
  Json list = history_addresses(h);
  ASSERT_EQ(list.size(), 1000u);
  EXPECT_EQ(list.front(), first);
  EXPECT_EQ(list.back(), "http://seed.test/998");
  std::string second = h.server().url("/second");
  ASSERT_TRUE(load(h, second, "second - Wanderpane"));
  ASSERT_TRUE(load(h, first, "first - Wanderpane"));
  list = history_addresses(h);
  EXPECT_EQ(list.size(), 1000u);
  EXPECT_EQ(list[0], first);
  EXPECT_EQ(list[1], second);
  EXPECT_EQ(list[2], "http://seed.test/0");

  auto entries = open_menu(h, "#address-history");
  ASSERT_EQ(entries.size(), 12u);
  EXPECT_EQ(entries[0].label, first);
  EXPECT_EQ(entries[1].label, second);
  EXPECT_EQ(entries[11].label, "http://seed.test/9");
  ASSERT_TRUE(choose(h, second));
  ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'second - Wanderpane'"));

  click(h, "#bookmark");
  ASSERT_EQ(delete_browsing_data(h, {"history"}), "Deleted: browsing history.");
  EXPECT_EQ(text_of(h, "#status"), "Deleted: browsing history.");
  EXPECT_EQ(history_addresses(h), Json::array());
  EXPECT_EQ(h.eval("return localStorage.getItem('history');"), "[]");
  entries = open_menu(h, "#address-history");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].label, "No recent addresses");
  EXPECT_FALSE(entries[0].enabled);
  dismiss_menu(h);
  EXPECT_EQ(h.eval("return [...document.querySelectorAll('#favorites-strip button')].map(b => b.dataset.url);"),
            Json({second}));
}

// Deleting the history also forgets the closed tabs and the last session, which would
// bring their addresses back, in the chrome and in its storage; the open tab stays open and is
// all the stored session holds. A later start of the chrome finds no last session either.
TEST(FeaturesFavorites, DeletingTheHistoryForgetsClosedTabsAndTheLastSession) {
  PrivateDisplay display;
  Harness h;
  serve_pages(h);
  std::string earlier = h.server().url("/earlier"), kept = h.server().url("/kept"), closed = h.server().url("/closed");
  // The last session as a normal end of an earlier run leaves it.
  h.eval("localStorage.setItem('lastSession', JSON.stringify({tabs: [{url: " + Json(earlier).dump() +
         ", title: 'earlier', zoom: 1}], current: 0, ended: true}));");
  h.reload_chrome();
  ASSERT_TRUE(h.wait_js("!document.querySelector('#reopen-session').disabled"));
  ASSERT_TRUE(load(h, kept, "kept - Wanderpane"));
  ASSERT_TRUE(new_tab(h));
  ASSERT_TRUE(load(h, closed, "closed - Wanderpane"));
  click(h, "#tabs .tab.active .tab-close");
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 1; }));
  ASSERT_TRUE(h.wait_js("!document.querySelector('#reopen').disabled"));

  ASSERT_EQ(delete_browsing_data(h, {"history"}), "Deleted: browsing history.");
  EXPECT_EQ(text_of(h, "#status"), "Deleted: browsing history.");
  EXPECT_EQ(h.eval("return ['#reopen', '#reopen-session'].map(s => document.querySelector(s).disabled);"),
            Json({true, true}));
  auto stored = [&] {
    return h.eval("return {history: localStorage.getItem('history'), last: localStorage.getItem('lastSession'),"
                  " session: JSON.parse(localStorage.getItem('session')).tabs.map((tab) => tab.url)};");
  };
  const Json forgotten = {{"history", "[]"}, {"last", nullptr}, {"session", {kept}}};
  EXPECT_EQ(stored(), forgotten);
  for (const auto& entry : open_menu(h, ".menu-bar [data-menu=tools]")) {
    if (entry.label == "Reopen closed tab") {
      EXPECT_FALSE(entry.enabled);
    }
  }
  dismiss_menu(h);
  h.eval("document.querySelector('#reopen-session').click();");
  h.eval("document.body.dispatchEvent(new KeyboardEvent('keydown', {key: 'T', ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true}));");
  h.pump(500ms);
  EXPECT_EQ(h.eval("return [...document.querySelectorAll('#tabs .tab-select span')].map(s => s.textContent);"),
            Json({"kept"}));
  EXPECT_TRUE(h.visible("page-1"));
  EXPECT_EQ(stored(), forgotten);

  h.reload_chrome();
  EXPECT_TRUE(h.eval("return document.querySelector('#reopen-session').disabled;").get<bool>());
}

// Three closed tabs come back newest first, each at the end of the strip.
TEST(FeaturesFavorites, ReopenClosedTabsNewestFirst) {
  PrivateDisplay display;
  Harness h;
  serve_pages(h);
  ASSERT_TRUE(load(h, h.server().url("/keep"), "keep - Wanderpane"));
  for (std::string name : {"a", "b", "c"}) {
    ASSERT_TRUE(new_tab(h));
    ASSERT_TRUE(load(h, h.server().url("/" + name), name + " - Wanderpane"));
  }
  // Close a, then c, then b: newest closed is b.
  for (int child : {2, 3, 2}) {
    int before = tab_count(h);
    click(h, "#tabs .tab:nth-child(" + std::to_string(child) + ") .tab-close");
    ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == before - 1; }));
  }
  ASSERT_TRUE(new_tab(h));  // a fresh tab, closed without an address: not remembered
  click(h, "#tabs .tab.active .tab-close");
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 1; }));
  EXPECT_EQ(h.eval("return document.querySelector('#reopen').disabled;"), false);

  const std::vector<std::string> order = {"b", "c", "a"};
  std::vector<std::string> strip = {"keep"};
  for (const auto& name : order) {
    click(h, "#reopen");
    strip.push_back(name);
    ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === '" + name + " - Wanderpane'"));
    ASSERT_TRUE(h.wait_until([&] { return tab_labels(h) == Json(strip); }));
  }
  EXPECT_EQ(tab_labels(h), Json(strip));
  EXPECT_EQ(h.eval("return document.querySelector('#reopen').disabled;"), true);
  click(h, "#reopen");
  h.pump(300ms);
  EXPECT_EQ(tab_count(h), 4);
}

// Favorites and history survive a restart with the same data folder; closed tabs do not.
TEST(FeaturesFavorites, SurviveARestart) {
  PrivateDisplay display;
  char pattern[] = "/tmp/varnelle-features-XXXXXX";
  std::string dir = g_mkdtemp(pattern);
  g_setenv("VARNELLE_TEST_REUSE_DIR", dir.c_str(), TRUE);
  std::string address;
  {
    Harness h;
    serve_pages(h);
    address = h.server().url("/kept");
    ASSERT_TRUE(load(h, address, "kept - Wanderpane"));
    click(h, "#bookmark");
    ASSERT_TRUE(new_tab(h));
    ASSERT_TRUE(load(h, h.server().url("/closed"), "closed - Wanderpane"));
    click(h, "#tabs .tab.active .tab-close");
    ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 1; }));
    ASSERT_EQ(h.eval("return document.querySelector('#reopen').disabled;"), false);
  }
  {
    Harness h;
    EXPECT_EQ(strip_titles(h, "#favorites-strip button"), Json::array({Json::array({"kept", "kept", address})}));
    Json list = history_addresses(h);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], address);
    EXPECT_EQ(h.eval("return document.querySelector('#reopen').disabled;"), true);
    EXPECT_FALSE(menu_item(h, ".menu-bar [data-menu=tools]", "Reopen closed tab").enabled);
  }
  g_unsetenv("VARNELLE_TEST_REUSE_DIR");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

// With the chrome's storage full, every choice still applies and says it lasts this session only.
TEST(FeaturesFavorites, RefusedWritesAreForThisSessionOnly) {
  PrivateDisplay display;
  Harness h;
  serve_pages(h);
  ASSERT_TRUE(load(h, h.server().url("/page"), "page - Wanderpane"));
  // A stored history or session would give its room to the choices below.
  fill_local_storage(h, {"history", "session"});

  click(h, "#bookmark");
  EXPECT_EQ(text_of(h, "#status"), "Favorites are available for this session only.");
  EXPECT_EQ(h.eval("return [...document.querySelectorAll('#favorites-strip button')].map(b => b.textContent);"),
            Json({"page"}));

  h.eval("const s = document.querySelector('#interface-size'); s.value = '150'; s.dispatchEvent(new Event('change'));");
  EXPECT_EQ(text_of(h, "#status"), "Interface size is available for this session only.");
  EXPECT_EQ(h.eval("return document.documentElement.style.getPropertyValue('--ui-scale');"), "1.5");

  h.eval("const z = document.querySelector('#zoom'); z.value = '1.25'; z.dispatchEvent(new Event('change'));");
  ASSERT_TRUE(h.wait_js("document.querySelector('#status').textContent === 'The zoom choice is available for this session only.'"));
  EXPECT_EQ(h.eval("return document.querySelector('#zoom').value;"), "1.25");
  EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(h.native("page-1")), 1.25);

  ASSERT_TRUE(open_and_choose(h, ".menu-bar [data-menu=view]", "Favorites Bar"));
  ASSERT_TRUE(h.wait_js("document.querySelector('#status').textContent === 'Toolbar choices are available for this session only.'"));
  EXPECT_EQ(h.eval("return document.querySelector('.favorites-bar').hidden;"), true);
  EXPECT_EQ(h.eval("return [localStorage.getItem('favorites'), localStorage.getItem('interfaceSize'),"
                   " localStorage.getItem('pageZoom'), localStorage.getItem('hiddenBars')];"),
            Json({nullptr, nullptr, nullptr, nullptr}));
}

// A favorite link loads its page; its menu opens it here or in a new tab and removes it;
// the panel narrows the page area and the page view follows at once.
TEST(FeaturesFavorites, FavoriteLinksMenuAndPanel) {
  PrivateDisplay display;
  Harness h;
  serve_pages(h);
  std::string saved = h.server().url("/saved");
  ASSERT_TRUE(load(h, saved, "saved - Wanderpane"));
  click(h, "#bookmark");
  ASSERT_TRUE(load(h, h.server().url("/other"), "other - Wanderpane"));

  click(h, "#favorites-strip [data-url]");
  ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'saved - Wanderpane'"));

  h.eval("const el = document.querySelector('#favorites-strip [data-url]'); const r = el.getBoundingClientRect();"
         "el.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, clientX: r.x + 2, clientY: r.y + 2}));");
  ASSERT_NE(wait_menu(h), nullptr);
  ASSERT_TRUE(choose(h, "Open in new tab"));
  ASSERT_TRUE(h.wait_until([&] { return tab_labels(h) == Json({"saved", "saved"}); }));

  auto page_matches_viewport = [&] {
    Json rect = h.eval("const r = document.querySelector('#viewport').getBoundingClientRect();"
                       "return [r.x, r.y, r.width, r.height];");
    GtkAllocation a = h.allocation("page-2");
    return Json({a.x, a.y, a.width, a.height}) == rect;
  };
  ASSERT_TRUE(h.wait_until(page_matches_viewport));
  int width = h.allocation("page-2").width;
  click(h, "#favorites");
  ASSERT_TRUE(h.wait_js("!document.querySelector('#favorites-panel').hidden"));
  EXPECT_EQ(h.eval("return document.querySelector('#favorites').getAttribute('aria-expanded');"), "true");
  EXPECT_TRUE(h.wait_until(page_matches_viewport));
  EXPECT_LT(h.allocation("page-2").width, width);

  h.eval("const el = document.querySelector('#favorites-list .favorite-link'); const r = el.getBoundingClientRect();"
         "el.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, clientX: r.x + 2, clientY: r.y + 2}));");
  ASSERT_NE(wait_menu(h), nullptr);
  ASSERT_TRUE(choose(h, "Remove from Favorites"));
  ASSERT_TRUE(h.wait_js("document.querySelector('#favorites-list').textContent === "
                        "'Select + next to Favorites to save the current page.'"));
  EXPECT_EQ(h.eval("return localStorage.getItem('favorites');"), "[]");
  click(h, "#close-favorites");
  ASSERT_TRUE(h.wait_js("document.querySelector('#favorites-panel').hidden"));
  EXPECT_TRUE(h.wait_until(page_matches_viewport));
  EXPECT_EQ(h.allocation("page-2").width, width);
}
