// Nothing the user saved is lost to a page: the history and the session keep no very long
// address and stay small whatever pages do, and the stored records rank favorites, settings,
// session, history when the storage is full.
#include "resilience_support.h"

#include <glib/gstdio.h>

#include "two_runs.h"

using namespace resilience;

namespace {

// /flood/<n> navigates itself on to /flood/<n+1> with a query of `padding` characters, up
// to /flood/<last>, which is titled "Landed".
void serve_flood(Harness& h, int last, int padding) {
  h.server().route("/flood/", [last, padding](const std::string& path, const std::string&) {
    int n = std::atoi(path.substr(std::string("/flood/").size()).c_str());
    if (n >= last) return Response{200, "text/html", testing_support::page("Landed")};
    std::string next = "/flood/" + std::to_string(n + 1) + "?" + std::string(static_cast<size_t>(padding), 'x');
    return Response{200, "text/html",
                    testing_support::page("Flood " + std::to_string(n),
                                          "<script>addEventListener('load', () => setTimeout(() => { location.href = " + js(next) +
                                              "; }));</script>")};
  });
}

// Fills the chrome's local storage to the last character, nearly all of it with a stored
// history of valid addresses (as an older run could have left it). Answers the entries stored.
int fill_storage_with_history(Harness& h) {
  Json filled = h.eval(R"js(
    const entry = (i) => "http://127.0.0.1/fill/" + i + "/" + "x".repeat(2000);
    let list = [];
    for (let step = 512, round = 0; step >= 1 && round < 1000; round++) {
      const more = list.concat(Array.from({length: step}, (_, k) => entry(list.length + k)));
      try { localStorage.setItem("history", JSON.stringify(more)); list = more; }
      catch { step = Math.floor(step / 2); }
    }
    for (let size = 4096, n = 0, round = 0; size >= 1 && round < 200; round++) {
      try { localStorage.setItem("rest" + n, "x".repeat(size)); n++; }
      catch { size = Math.floor(size / 2); }
    }
    try { localStorage.setItem("probe", "x"); return "not full"; } catch { return list.length; }
  )js");
  EXPECT_TRUE(filled.is_number()) << filled;
  return filled.is_number() ? filled.get<int>() : 0;
}

// The characters that one more value can take in the chrome's local storage, under a key of one
// character, found to the character.
int free_room(Harness& h) {
  Json room = h.eval(R"js(
    let fits = 0, refused = 16 * 1024 * 1024;
    for (let round = 0; round < 40 && refused - fits > 1; round++) {
      const size = Math.floor((fits + refused) / 2);
      try { localStorage.setItem("r", "x".repeat(size)); fits = size; } catch { refused = size; }
    }
    localStorage.removeItem("r");
    return fits;
  )js");
  EXPECT_TRUE(room.is_number()) << room;
  return room.is_number() ? room.get<int>() : 0;
}

// /grow rewrites its own address, longer each time the test asks, as a hostile page can.
void serve_growing_page(testing_support::FixtureServer& server) {
  server.route("/grow", [](auto&, auto&) {
    return Response{200, "text/html",
                    testing_support::page("Grow", "<script>window.grow = (n) => history.replaceState(null, '', "
                                                  "'/grow?' + 'x'.repeat(n));</script>")};
  });
  server.route("/page", [](auto&, auto&) { return Response{200, "text/html", testing_support::page("Page")}; });
  server.route("/other", [](auto&, auto&) { return Response{200, "text/html", testing_support::page("Other")}; });
}

Json strip_labels(Harness& h) {
  return h.eval("return [...document.querySelectorAll('#tabs .tab-select span')].map(s => s.textContent);");
}

}  // namespace

// A page rewrites its address longer and longer, up to what would fill the storage to a few
// characters had the session kept it. The user's favorite added afterwards, the history and
// the session all stay stored: after a crash the next start has the favorite, the history and
// the tabs as they were at the end, the page's tab as a new one.
TEST(StoredData, APageThatGrowsItsAddressLeavesTheStorageToTheUser) {
  testing_support::SharedDataFolder folder;
  auto port = testing_support::first_run(
      [](Harness& h, testing_support::FixtureServer& server) {
        serve_growing_page(server);
        type_address(h, server.url("/page"));
        if (!wait_page_shown(h, 1, "Page") || !new_tab(h)) return false;
        type_address(h, server.url("/grow"));
        if (!wait_page_shown(h, 2, "Grow")) return false;
        // A session record that held the address, one character for each of its own, would
        // leave 16 characters free at the last step.
        int room = free_room(h);
        for (int length : {room / 2, room - 16}) {
          h.eval("page-2", "grow(" + std::to_string(length) + ");");
          if (engine_uri(h, 2).size() != server.url("/grow?").size() + length) return false;
          h.pump(1500ms);  // the chrome's polls take up the address
        }
        select_tab(h, 1);
        if (!wait_page_shown(h, 1, "Page")) return false;
        h.eval("document.getElementById('bookmark').click();");
        if (!new_tab(h)) return false;
        type_address(h, server.url("/other"));
        if (!wait_page_shown(h, 3, "Other")) return false;
        // The next start tells whether the session could be written.
        h.wait_js("(localStorage.getItem('session') ?? '').includes('/other')", 2s);
        return true;
      },
      testing_support::RunEnd::killed);
  ASSERT_TRUE(port.has_value()) << "the first run did not get through";

  testing_support::FixtureServer server(*port);
  serve_growing_page(server);
  Harness h;
  EXPECT_TRUE(h.wait_until([&] { return strip_labels(h) == Json({"Page", "New Tab", "Other"}); }, 20s))
      << strip_labels(h);
  EXPECT_EQ(current_tab(h), 3) << "the last tab selected";
  EXPECT_EQ(h.eval("return [...document.querySelectorAll('#favorites-strip button')].map(b => b.dataset.url);"),
            Json::array({server.url("/page")}));
  EXPECT_EQ(stored_history(h), Json({server.url("/other"), server.url("/grow"), server.url("/page")}));
  EXPECT_LT(h.eval("return localStorage.getItem('session').length;").get<int>(), 2048);
}

struct Flood {
  int padding;      // characters of each address's query
  bool remembered;  // whether such addresses enter the history at all
};

class HistoryFlood : public ::testing::TestWithParam<Flood> {};

// A page that runs through 200 addresses of 50,000 characters, or of 2,000, leaves the
// stored history small; a favorite added afterwards is stored and is there after a restart.
TEST_P(HistoryFlood, LeavesRoomForAFavoriteThatSurvivesARestart) {
  const Flood flood = GetParam();
  char pattern[] = "/tmp/varnelle-flood-XXXXXX";
  std::string dir = g_mkdtemp(pattern);
  g_setenv("VARNELLE_TEST_REUSE_DIR", dir.c_str(), TRUE);
  std::string landed;
  {
    Harness h;
    serve_flood(h, 200, flood.padding);
    type_address(h, h.server().url("/flood/0"));
    ASSERT_TRUE(h.wait_js("document.getElementById('caption-title').textContent === 'Landed - Wanderpane' &&"
                          " document.getElementById('status').textContent === 'Done'", 60s));
    landed = engine_uri(h, 1);
    EXPECT_GT(landed.size(), static_cast<size_t>(flood.padding)) << "the long address was loaded";
    Json history = stored_history(h);
    EXPECT_LE(h.eval("return localStorage.getItem('history').length;").get<int>(), 300000);
    for (const Json& entry : history) EXPECT_LE(entry.get<std::string>().size(), 2048u);
    if (flood.remembered) {
      // The page went on by itself: one address of its own after the one typed, newest first.
      ASSERT_EQ(history.size(), 2u) << history.dump();
      EXPECT_EQ(history[0].get<std::string>().rfind(h.server().url("/flood/1?"), 0), 0u);
      EXPECT_EQ(history[1], Json(h.server().url("/flood/0")));
    } else {
      EXPECT_EQ(history, Json::array({h.server().url("/flood/0")}));
    }

    h.eval("document.getElementById('bookmark').click();");
    EXPECT_EQ(status(h), "Added to Favorites");
  }
  {
    Harness h;
    EXPECT_EQ(h.eval("return [...document.querySelectorAll('#favorites-strip button')].map(b => b.dataset.url);"),
              Json::array({landed}));
  }
  g_unsetenv("VARNELLE_TEST_REUSE_DIR");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

INSTANTIATE_TEST_SUITE_P(StoredData, HistoryFlood, ::testing::Values(Flood{50000, false}, Flood{2000, true}),
                         [](const ::testing::TestParamInfo<Flood>& info) {
                           return std::string(info.param.remembered ? "Remembered" : "TooLong") + "Addresses";
                         });

// With the storage full of an old stored history, a favorite and each setting are still
// stored: the history gives up its oldest addresses to make room.
TEST(StoredData, FavoritesAndSettingsAreStoredBeforeAnyHistory) {
  Harness h;
  serve(h, "/page", "Page");
  type_address(h, h.server().url("/page"));
  ASSERT_TRUE(wait_page_shown(h, 1, "Page"));
  struct Choice {
    std::string name, action, key, stored, status;
  };
  const std::vector<Choice> choices = {
      {"favorite", "document.getElementById('bookmark').click();", "favorites",
       R"([{"title":"Page","url":")" + h.server().url("/page") + "\"}]", "Added to Favorites"},
      {"interface size",
       "const s = document.getElementById('interface-size'); s.value = '150'; s.dispatchEvent(new Event('change'));",
       "interfaceSize", "150", ""},
      {"page zoom", "const z = document.getElementById('zoom'); z.value = '1.25'; z.dispatchEvent(new Event('change'));",
       "pageZoom", "1.25", ""},
  };
  for (const auto& choice : choices) {
    SCOPED_TRACE(choice.name);
    h.eval("localStorage.clear(); document.getElementById('status').textContent = '';");
    int entries = fill_storage_with_history(h);
    ASSERT_GT(entries, 100);
    h.eval(choice.action);
    ASSERT_TRUE(h.wait_js("localStorage.getItem(" + js(choice.key) + ") !== null", 5s))
        << "status: " << status(h);
    EXPECT_EQ(h.eval("return localStorage.getItem(" + js(choice.key) + ");"), choice.stored);
    if (!choice.status.empty()) {
      EXPECT_EQ(status(h), choice.status);
    }
    EXPECT_EQ(status(h).find("session only"), std::string::npos) << status(h);
    Json history = stored_history(h);
    EXPECT_TRUE(history.is_array());
    EXPECT_LT(history.size(), static_cast<size_t>(entries)) << "the history made room";
  }
}

namespace {

// Fills the chrome's local storage to the last character: the record `key` as large as it
// goes, made by the script function `make` of a size below `limit`, then small records of
// another name.
void fill_storage_with(Harness& h, const std::string& key, const std::string& make, int limit = 16 << 20) {
  Json filled = h.eval("const make = " + make + "; const key = " + js(key) + "; let refused = " + std::to_string(limit) + R"js(;
    let fits = 0;
    for (let round = 0; round < 40 && refused - fits > 1; round++) {
      const size = Math.floor((fits + refused) / 2);
      try { localStorage.setItem(key, make(size)); fits = size; } catch { refused = size; }
    }
    localStorage.setItem(key, make(fits));
    for (let size = 4096, n = 0, round = 0; size >= 1 && round < 200; round++) {
      try { localStorage.setItem("rest" + n, "x".repeat(size)); n++; }
      catch { size = Math.floor(size / 2); }
    }
    try { localStorage.setItem("probe", "x"); return "not full"; } catch { return fits; }
  )js");
  ASSERT_TRUE(filled.is_number()) << filled;
}

// A session that an older run left as the last one, with a title of `n` characters.
const char* const kOldSession =
    "(n) => JSON.stringify({tabs: [{url: 'http://127.0.0.1/old', title: 'x'.repeat(n), zoom: 1}], current: 0, ended: true})";
// Without a history, the session is what must give up room.
const char* const kNoHistory = "localStorage.removeItem('history');";
// A history of `n` long addresses.
const char* const kLongHistory =
    "(n) => JSON.stringify(Array.from({length: n}, (_, i) => 'http://127.0.0.1/fill/' + i + '/' + 'x'.repeat(2000)))";

struct RankCase {
  std::string name;
  std::string setup;                // a script run before the storage is filled
  std::string fill_key, fill_make;  // what fills the storage
  int fill_limit;
  std::string action;               // the user's choice, as a script
  std::string stored;               // a script expression: the choice is stored
  std::string gave_room;            // a script expression: the record below it gave up room
};

void PrintTo(const RankCase& c, std::ostream* out) { *out << c.name; }

class RecordsRank : public ::testing::TestWithParam<RankCase> {};

}  // namespace

// With the storage full of a record ranked lower, the user's choice is still stored: the lower
// record gives up room (favorites and settings before the session, the session before the history).
TEST_P(RecordsRank, AChoiceTakesTheRoomOfARecordRankedBelow) {
  const RankCase& c = GetParam();
  Harness h;
  serve(h, "/page", "Page");
  type_address(h, h.server().url("/page"));
  ASSERT_TRUE(wait_page_shown(h, 1, "Page"));
  ASSERT_TRUE(h.wait_js("localStorage.getItem('session') !== null"));
  h.eval(c.setup);
  fill_storage_with(h, c.fill_key, c.fill_make, c.fill_limit);
  h.eval("document.getElementById('status').textContent = '';");
  h.eval(c.action);
  EXPECT_TRUE(h.wait_js(c.stored, 5s)) << "status: " << status(h);
  EXPECT_EQ(status(h).find("session only"), std::string::npos) << status(h);
  EXPECT_TRUE(h.wait_js(c.gave_room, 1s));
}

INSTANTIATE_TEST_SUITE_P(
    StoredData, RecordsRank,
    ::testing::Values(
        RankCase{"FavoriteBeforeAnOldSession", kNoHistory, "lastSession", kOldSession, 16 << 20,
                 "document.getElementById('bookmark').click();",
                 "(localStorage.getItem('favorites') ?? '').includes('/page') && "
                 "document.getElementById('status').textContent === 'Added to Favorites'",
                 "localStorage.getItem('lastSession') === null"},
        RankCase{"SettingBeforeAnOldSession", kNoHistory, "lastSession", kOldSession, 16 << 20,
                 "const s = document.getElementById('interface-size'); s.value = '150'; s.dispatchEvent(new Event('change'));",
                 "localStorage.getItem('interfaceSize') === '150'", "localStorage.getItem('lastSession') === null"},
        RankCase{"SessionBeforeTheHistory", "", "history", kLongHistory, 4096, "document.getElementById('new-tab').click();",
                 "JSON.parse(localStorage.getItem('session')).tabs.length === 2",
                 "JSON.parse(localStorage.getItem('history')).length > 0"}),
    [](const ::testing::TestParamInfo<RankCase>& info) { return info.param.name; });

// A session that cannot be stored even with the history's room deletes nothing: the history
// stays as it was, and once there is room the next change of the tabs is stored.
TEST(StoredData, ASessionWriteThatFailsDeletesNothingAndBlocksNothing) {
  Harness h;
  ASSERT_TRUE(h.wait_js("localStorage.getItem('session') !== null"));
  h.eval("localStorage.setItem('history', JSON.stringify(['http://a.test/']));");
  fill_storage_with(h, "other", "(n) => 'x'.repeat(n)");
  h.eval("document.getElementById('new-tab').click();");
  ASSERT_TRUE(h.wait_js("document.querySelectorAll('#tabs .tab').length === 2"));
  h.pump(200ms);
  EXPECT_EQ(h.eval("return localStorage.getItem('history');"), "[\"http://a.test/\"]");
  EXPECT_EQ(h.eval("return JSON.parse(localStorage.getItem('session')).tabs.length;"), 1)
      << "a fresh tab's record is larger than the history's";

  h.eval("localStorage.removeItem('other'); document.getElementById('new-tab').click();");
  EXPECT_TRUE(h.wait_js("JSON.parse(localStorage.getItem('session')).tabs.length === 3"))
      << h.eval("return localStorage.getItem('session');");
  EXPECT_EQ(h.eval("return localStorage.getItem('history');"), "[\"http://a.test/\"]");
}
