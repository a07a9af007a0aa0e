// Nothing the user saved is lost to a page: the history remembers no very long address and
// stays small whatever pages do, and favorites and settings are stored before any history.
#include "resilience_support.h"

#include <glib/gstdio.h>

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

}  // namespace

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
    EXPECT_LE(history.dump().size(), 100000u);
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
    if (!choice.status.empty()) EXPECT_EQ(status(h), choice.status);
    EXPECT_EQ(status(h).find("session only"), std::string::npos) << status(h);
    Json history = stored_history(h);
    EXPECT_TRUE(history.is_array());
    EXPECT_LT(history.size(), static_cast<size_t>(entries)) << "the history made room";
  }
}
