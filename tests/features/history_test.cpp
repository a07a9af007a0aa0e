// The history a person finds and manages: the stored form (each address once, its title, last
// visit and visits; an older run's list converted; its limits), the History panel (days by a
// fixed clock, search as one types, a click loads, Delete per page and per day), and the keys
// and menu items that open it. The panel's fields are driven by real keys with the accessible
// trees read, as a screen reader would.
#include <optional>

#include "accessibility.h"
#include "features_support.h"
#include "window_manager.h"

using namespace features;
using testing_support::ScreenReader;
using testing_support::WindowManager;

namespace {

Json stored_history(Harness& h) { return h.eval("return JSON.parse(localStorage.getItem('history'));"); }

Json stored_addresses(Harness& h) {
  return h.eval("return JSON.parse(localStorage.getItem('history')).map(e => e.url);");
}

Json texts(Harness& h, const std::string& selector) {
  return h.eval("return [...document.querySelectorAll(" + Json(selector).dump() + ")].map(e => e.textContent);");
}

// The panel as it reads: each day's name with the titles shown under it.
Json panel_days(Harness& h) {
  return h.eval(R"js(
    return [...document.querySelectorAll('#history-list .history-day')].map(day =>
      [day.querySelector('.history-day-name').textContent,
       [...day.querySelectorAll('.history-title')].map(t => t.textContent)]);
  )js");
}

bool type(Harness& h, const std::string& text) {
  bool typed = xdotool("type --delay 20 " + Json(text).dump());
  h.pump(50ms);
  return typed;
}


bool panel_open(Harness& h) {
  return h.wait_js("!document.querySelector('#history-panel').hidden && "
                   "document.activeElement === document.querySelector('#history-search')");
}

}  // namespace

// An older run's list of addresses becomes the new form, in its order, each address once; in
// the new form, malformed entries, non-web addresses and visits past 90 days are dropped,
// long titles cut, and an address stored twice keeps its latest visit.
TEST(FeaturesHistory, StoredHistoryOfTheOlderFormIsConvertedAndTheNewOneChecked) {
  PrivateDisplay display;
  Harness h;
  h.eval(R"js(localStorage.setItem("history", JSON.stringify(
    ["https://a.test/", "file:///etc/passwd", 5, "HTTPS://B.TEST/", "https://a.test/", "http://c.test/"]));)js");
  h.reload_chrome();
  Json converted = stored_history(h);
  ASSERT_EQ(converted.size(), 3u) << converted;
  EXPECT_EQ(stored_addresses(h), Json({"https://a.test/", "HTTPS://B.TEST/", "http://c.test/"}));
  double started = h.eval("return Date.now();").get<double>();
  for (size_t i = 0; i < converted.size(); ++i) {
    EXPECT_EQ(converted[i]["title"], "") << converted[i];
    EXPECT_EQ(converted[i]["visits"], 1) << converted[i];
    EXPECT_LE(converted[i]["last"].get<double>(), started);
    EXPECT_GT(converted[i]["last"].get<double>(), started - 60000);
    if (i > 0) {
      EXPECT_LT(converted[i]["last"].get<double>(), converted[i - 1]["last"].get<double>());
    }
  }

  h.eval(R"js(
    const day = 24 * 60 * 60 * 1000, now = Date.now();
    localStorage.setItem("history", JSON.stringify([
      {url: "https://old.test/", title: "Old", last: now - 91 * day, visits: 4},
      {url: "https://twice.test/", title: "Earlier", last: now - 5 * day, visits: 2},
      {url: "https://long.test/", title: "t".repeat(5000), last: now - 2 * day, visits: 1},
      {url: "javascript:alert(1)", title: "Script", last: now - day, visits: 1},
      {url: "https://notime.test/", title: "No time", visits: 1},
      {url: "https://twice.test/", title: "Later", last: now - 3 * day, visits: -3},
      {url: "https://fresh.test/", title: 7, last: now - 1000, visits: 9},
      "https://bare.test/",
    ]));
  )js");
  h.reload_chrome();
  Json read = stored_history(h);
  ASSERT_EQ(stored_addresses(h), Json({"https://bare.test/", "https://fresh.test/", "https://long.test/", "https://twice.test/"}))
      << read;
  EXPECT_EQ(read[1]["title"], "");
  EXPECT_EQ(read[1]["visits"], 9);
  EXPECT_EQ(read[2]["title"].get<std::string>().size(), 200u);
  EXPECT_EQ(read[3]["title"], "Later");
  EXPECT_EQ(read[3]["visits"], 1);
}

// Loads record each address once, with the page's title (also one it sets after loading) and
// one visit more each time; Delete browsing history empties the stored history.
TEST(FeaturesHistory, LoadsRecordTitlesAndVisits) {
  PrivateDisplay display;
  Harness h;
  serve_pages(h);
  h.server().route("/retitled", [](const std::string&, const std::string&) {
    return testing_support::Response{
        200, "text/html",
        testing_support::page("First", "<script>addEventListener('load', () => setTimeout(() => {"
                                       " for (let i = 0; i < 200; i++) document.title = 'Later ' + i; }, 100));</script>")};
  });
  std::string alpha = h.server().url("/Alpha");
  std::string beta = h.server().url("/Beta");
  ASSERT_TRUE(load(h, alpha, "Alpha - Wanderpane"));
  ASSERT_TRUE(load(h, beta, "Beta - Wanderpane"));
  ASSERT_TRUE(load(h, alpha, "Alpha - Wanderpane"));
  // The title comes after the load's end, and is stored within a second.
  ASSERT_TRUE(h.wait_until([&] { return h.eval("return JSON.parse(localStorage.getItem('history'))[0].title;") == "Alpha"; }));
  Json stored = stored_history(h);
  ASSERT_EQ(stored_addresses(h), Json({alpha, beta}));
  EXPECT_EQ(stored[0]["visits"], 2);
  EXPECT_EQ(stored[1]["title"], "Beta");
  EXPECT_EQ(stored[1]["visits"], 1);
  EXPECT_GE(stored[0]["last"].get<double>(), stored[1]["last"].get<double>());

  std::string retitled = h.server().url("/retitled");
  ASSERT_TRUE(load(h, retitled, "Later 199 - Wanderpane"));
  ASSERT_TRUE(h.wait_until([&] { return stored_history(h)[0]["title"] == "Later 199"; }, 10s)) << stored_history(h);

  ASSERT_EQ(delete_browsing_data(h, {"history"}), "Deleted: browsing history.");
  EXPECT_EQ(h.eval("return localStorage.getItem('history');"), "[]");
}

// The days as the panel groups them, seen at three fixed times: a Wednesday, the Sunday after
// and the Monday after that. Visits past 90 days were dropped when the history was read.
TEST(FeaturesHistory, PanelGroupsVisitsByDayByTheClock) {
  PrivateDisplay display;
  Harness h;
  fix_the_clock(h);
  h.eval(R"js(
    const at = (day, hour, minute = 0) => new Date(2026, 2, day, hour, minute).getTime();
    const visit = (title, last) => ({url: "https://" + title.toLowerCase().replaceAll(" ", "-") + ".test/", title, last, visits: 1});
    localStorage.setItem("history", JSON.stringify([
      visit("Wed afternoon", at(11, 14)), visit("Wed night", at(11, 0, 30)), visit("Tue late", at(10, 23, 59)),
      visit("Mon", at(9, 10)), visit("Sun before", at(8, 12)), visit("Mon before", at(2, 8)),
      visit("Sun two before", at(1, 22)), visit("February", new Date(2026, 1, 1).getTime()),
      visit("November", new Date(2025, 10, 1).getTime()),
    ]));
  )js");
  h.reload_chrome();
  ASSERT_TRUE(h.wait_js("Date.now() === new Date(2026, 2, 11, 15, 0).getTime()"));
  EXPECT_EQ(stored_history(h).size(), 8u);
  h.eval("document.querySelector('#viewport').focus();");
  ASSERT_TRUE(open_and_choose(h, ".menu-bar [data-menu=favorites]", "History"));
  ASSERT_TRUE(panel_open(h));
  struct Case {
    const char* now;
    Json days;
  };
  const Case cases[] = {
      {"new Date(2026, 2, 11, 15, 0)",
       Json::array({Json::array({"Today", {"Wed afternoon", "Wed night"}}), Json::array({"Yesterday", {"Tue late"}}),
                    Json::array({"Monday", {"Mon"}}), Json::array({"Last Week", {"Sun before", "Mon before"}}),
                    Json::array({"Older", {"Sun two before", "February"}})})},
      {"new Date(2026, 2, 15, 10, 0)",
       Json::array({Json::array({"Wednesday", {"Wed afternoon", "Wed night"}}), Json::array({"Tuesday", {"Tue late"}}),
                    Json::array({"Monday", {"Mon"}}), Json::array({"Last Week", {"Sun before", "Mon before"}}),
                    Json::array({"Older", {"Sun two before", "February"}})})},
      {"new Date(2026, 2, 16, 0, 0)",
       Json::array({Json::array({"Last Week", {"Wed afternoon", "Wed night", "Tue late", "Mon"}}),
                    Json::array({"Older", {"Sun before", "Mon before", "Sun two before", "February"}})})},
  };
  for (const Case& c : cases) {
    // The panel reads the clock whenever it is drawn: the search field's input draws it.
    h.eval(std::string("globalThis.clockNow = ") + c.now + ".getTime();"
           "document.querySelector('#history-search').dispatchEvent(new Event('input'));");
    EXPECT_EQ(panel_days(h), c.days) << c.now;
    EXPECT_EQ(text_of(h, "#history-count"), "8 pages") << c.now;
  }
}

// With real keys and a screen reader following the window: Ctrl+H from the page opens the panel
// with the keyboard in its search field; typing filters by words of the title and the address
// with a live count; Delete on a page and on a day removes them (stored too), the keyboard
// staying in the list; a click loads a page; Ctrl+H closes the panel again.
TEST(FeaturesHistory, PanelSearchesDeletesAndLoadsWithTheTreesRead) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  serve_pages(h);
  CrashWatch crashes(h);
  auto url = [&](const std::string& name) { return h.server().url("/" + name); };
  h.eval("const day = 24 * 60 * 60 * 1000, now = Date.now();"
         "localStorage.setItem('history', JSON.stringify(["
         " {url: 'https://news.test/sport', title: 'Sport Pages', last: now - 3 * day, visits: 1},"
         " {url: 'https://weather.test/', title: 'Weather News', last: now - 3 * day - 1000, visits: 1},"
         " {url: 'https://older.test/', title: 'Older Sport', last: now - 40 * day, visits: 1}]));");
  h.reload_chrome();
  for (std::string name : {"Sport News", "Cooking"}) ASSERT_TRUE(load(h, url(name), name + " - Wanderpane"));
  std::optional<ScreenReader> reader;
  ASSERT_TRUE(window_active(h));
  reader.emplace(h);
  ASSERT_NE(reader->said().find("\"Address\""), std::string::npos);

  ASSERT_TRUE(real_click_in_page(h, "page-1", "body"));
  ASSERT_TRUE(press_keys("ctrl+h"));
  ASSERT_TRUE(panel_open(h));
  EXPECT_TRUE(page_placed_over_area(h, "page-1"));
  EXPECT_EQ(text_of(h, "#history-count"), "5 pages");
  EXPECT_EQ(h.eval("const c = document.querySelector('#history-count');"
                   "return [c.getAttribute('role'), c.getAttribute('aria-live')];"),
            Json({"status", "polite"}));
  std::string trees = testing_support::read_accessible_trees(h);
  EXPECT_NE(trees.find("\"Search History\""), std::string::npos) << trees.substr(0, 3000);
  EXPECT_NE(trees.find("\"Delete Today from History\""), std::string::npos);

  // Words match the title or the address, in any order, each of them.
  struct Search {
    const char* typed;
    Json titles;
    const char* count;
  };
  const Search searches[] = {
      {"sport", {"Sport News", "Sport Pages", "Older Sport"}, "3 pages found"},
      {"news sport", {"Sport News", "Sport Pages"}, "2 pages found"},
      {"WEATHER.TEST", {"Weather News"}, "1 page found"},
      {"nothing-like-it", Json::array(), "No pages match."},
  };
  for (const Search& s : searches) {
    ASSERT_TRUE(press_keys("ctrl+a"));
    ASSERT_TRUE(type(h, s.typed));
    ASSERT_TRUE(h.wait_js("document.querySelector('#history-count').textContent === " + Json(s.count).dump())) << s.typed;
    EXPECT_EQ(texts(h, "#history-list .history-title"), s.titles) << s.typed;
  }
  ASSERT_TRUE(press_keys("Escape"));
  ASSERT_TRUE(h.wait_js("document.querySelector('#history-count').textContent === '5 pages'"));
  EXPECT_EQ(h.eval("return document.activeElement.id;"), "history-search");
  EXPECT_EQ(panel_days(h).size(), 3u) << panel_days(h);

  // Delete on a page: gone from the panel and the storage, the keyboard on the next page's Delete.
  ASSERT_TRUE(real_click(h, "[aria-label='Delete Sport Pages from History']"));
  ASSERT_TRUE(h.wait_until([&] { return stored_addresses(h).size() == 4; }));
  EXPECT_EQ(stored_addresses(h), Json({url("Cooking"), url("Sport%20News"), "https://weather.test/", "https://older.test/"}));
  EXPECT_EQ(h.eval("return document.activeElement.getAttribute('aria-label');"), "Delete Weather News from History");
  ASSERT_TRUE(press_keys("Return"));
  ASSERT_TRUE(h.wait_until([&] { return stored_addresses(h).size() == 3; }));
  EXPECT_EQ(h.eval("return document.activeElement.closest('#history-list') !== null;"), true);

  // Delete on a day: all of today's pages go.
  ASSERT_TRUE(real_click(h, "[aria-label='Delete Today from History']"));
  ASSERT_TRUE(h.wait_until([&] { return stored_addresses(h) == Json({"https://older.test/"}); })) << stored_addresses(h);
  EXPECT_EQ(panel_days(h), Json::array({Json::array({"Older", {"Older Sport"}})}));
  EXPECT_EQ(text_of(h, "#history-count"), "1 page");

  // A click loads the page in the current tab; it comes back into the history as today's.
  serve_pages(h);
  h.eval("JSON.parse(localStorage.getItem('history'));");
  ASSERT_TRUE(load(h, url("Again"), "Again - Wanderpane"));
  ASSERT_TRUE(h.wait_js("document.querySelectorAll('#history-list .history-title').length === 2"));
  ASSERT_TRUE(real_click(h, "#history-list [data-url='https://older.test/']"));
  ASSERT_TRUE(h.wait_js("document.querySelector('#address').value === 'https://older.test/'"));

  h.eval("document.querySelector('#history-search').focus();");
  ASSERT_TRUE(press_keys("ctrl+h"));
  ASSERT_TRUE(h.wait_js("document.querySelector('#history-panel').hidden"));
  EXPECT_EQ(crashes.ended, 0);
  EXPECT_EQ(h.eval("return document.querySelectorAll('#history-search').length;"), 1);
}

// The panel takes the favorites panel's place, and the other way round; a page's title is only
// ever text there, whatever markup it holds.
TEST(FeaturesHistory, PanelsShareTheirPlaceAndTitlesStayText) {
  PrivateDisplay display;
  Harness h;
  ASSERT_TRUE(open_and_choose(h, ".command-bar [data-menu=tools]", "History"));
  ASSERT_TRUE(panel_open(h));
  EXPECT_EQ(text_of(h, "#history-count"), "No pages in the history.");
  click(h, "#favorites");
  ASSERT_TRUE(h.wait_js("!document.querySelector('#favorites-panel').hidden && document.querySelector('#history-panel').hidden"));

  const std::string hostile = "<img src=x onerror=\"window.hit = 1\"><b>bold</b> &amp; \u202etxt.exe";
  h.eval("localStorage.setItem('history', JSON.stringify([{url: 'https://hostile.test/', title: " + Json(hostile).dump() +
         ", last: Date.now(), visits: 1}]));");
  h.reload_chrome();
  ASSERT_TRUE(open_and_choose(h, ".menu-bar [data-menu=favorites]", "History"));
  ASSERT_TRUE(h.wait_js("document.querySelector('#favorites-panel').hidden && !document.querySelector('#history-panel').hidden"));
  EXPECT_EQ(texts(h, "#history-list .history-title"), Json({hostile}));
  EXPECT_EQ(h.eval("return [document.querySelectorAll('#history-list .history-link img, #history-list b').length, window.hit ?? 0];"),
            Json({0, 0}));
  click(h, "#close-history");
  ASSERT_TRUE(h.wait_js("document.querySelector('#history-panel').hidden"));
}
