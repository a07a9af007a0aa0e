// Tools › "Delete browsing history…": the panel's choices, each deleting only what it names
// through the engine's own store, and the panel as a screen reader reads it. The history's
// own cases (closed tabs, the last session) are in favorites_test.cpp.
#include "accessibility.h"
#include "features_support.h"

using namespace features;
using testing_support::read_accessible_trees;
using testing_support::Response;

namespace {

constexpr const char* kPage = "page-1";

// "/site…" sets a cookie in its answer and stores a value in local storage; every other
// path is a page that runs "/cached.js", which may be kept for an hour. The pages themselves
// are never cached, so the script is all the engine's disk cache ever holds.
void serve_site(Harness& h) {
  h.server().route("/", [](const std::string& path, const std::string&) {
    if (path == "/cached.js") {
      return Response{200, "text/javascript", "window.cachedRuns = (window.cachedRuns || 0) + 1;", 0ms, false, false,
                      {{"Cache-Control", "max-age=3600"}}};
    }
    std::string name = path.substr(1);
    if (path.starts_with("/site")) {
      return Response{200, "text/html",
                      testing_support::page(name, "<script>localStorage.setItem('stored', 'yes');</script>"), 0ms,
                      false, false, {{"Set-Cookie", "visit=1; Max-Age=3600; Path=/"}}};
    }
    return Response{200, "text/html", testing_support::page(name, "<script src=\"/cached.js\"></script>"), 0ms, false,
                    false, {{"Cache-Control", "no-store"}}};
  });
}

// What the site finds of itself on a page loaded afresh: its cookies and its stored value.
Json site_data_seen(Harness& h, const std::string& path) {
  if (!load(h, h.server().url(path), path.substr(1) + " - Wanderpane")) return "not loaded";
  return h.eval(kPage, "return [document.cookie, localStorage.getItem('stored')];");
}

// Whether the engine lists cached files for any website. Its disk cache writes an entry a
// while after the load that fetched it, and an entry written after a deletion is there again.
bool engine_caches_files(Harness& h) {
  struct Fetch {
    bool done = false;
    bool cached = false;
  } fetch;
  auto* manager = webkit_web_context_get_website_data_manager(webkit_web_context_get_default());
  webkit_website_data_manager_fetch(
      manager, WEBKIT_WEBSITE_DATA_DISK_CACHE, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* fetch = static_cast<Fetch*>(data);
        GList* records = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
        fetch->cached = records != nullptr;
        g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
        fetch->done = true;
      },
      &fetch);
  h.wait_until([&] { return fetch.done; }, 5s);
  return fetch.cached;
}

Json stored_favorites(Harness& h) { return h.eval("return JSON.parse(localStorage.getItem('favorites'));"); }

}  // namespace

// Cookies and website data go only when chosen, and then only the websites': the chrome's own
// storage, which the engine keeps in the same place, holds the favorites as before.
TEST(FeaturesDeleteData, CookiesAndWebsiteDataGoOnlyWhenChosen) {
  PrivateDisplay display;
  Harness h;
  serve_site(h);
  ASSERT_TRUE(load(h, h.server().url("/site"), "site - Wanderpane"));
  click(h, "#bookmark");
  ASSERT_EQ(text_of(h, "#status"), "Added to Favorites");
  const Json favorites = stored_favorites(h);
  ASSERT_EQ(favorites.size(), 1u);
  ASSERT_EQ(site_data_seen(h, "/read"), Json({"visit=1", "yes"}));

  EXPECT_EQ(delete_browsing_data(h, {"history", "cache", "downloads"}),
            "Deleted: browsing history, cached files, download list.");
  EXPECT_EQ(site_data_seen(h, "/again"), Json({"visit=1", "yes"}));

  EXPECT_EQ(delete_browsing_data(h, {"cookies"}), "Deleted: cookies and website data.");
  EXPECT_EQ(text_of(h, "#status"), "Deleted: cookies and website data.");
  EXPECT_EQ(site_data_seen(h, "/after"), Json({"", nullptr}));
  EXPECT_EQ(stored_favorites(h), favorites);
  EXPECT_EQ(h.eval("return [...document.querySelectorAll('#favorites-strip button')].map(b => b.textContent);"),
            Json({"site"}));
  // The chrome reads the same after a reload: nothing of its own was deleted.
  h.reload_chrome();
  EXPECT_EQ(stored_favorites(h), favorites);
}

// Cached files: a script kept for an hour is fetched once while the cache holds it, whatever
// else is deleted, and again once the cached files are deleted, from memory and from disk.
TEST(FeaturesDeleteData, CachedFilesGoOnlyWhenChosen) {
  PrivateDisplay display;
  Harness h;
  serve_site(h);
  ASSERT_TRUE(load(h, h.server().url("/first"), "first - Wanderpane"));
  ASSERT_EQ(h.server().hits("/cached.js"), 1);
  ASSERT_TRUE(load(h, h.server().url("/second"), "second - Wanderpane"));
  ASSERT_EQ(h.server().hits("/cached.js"), 1);

  EXPECT_EQ(delete_browsing_data(h, {"history", "cookies"}), "Deleted: browsing history, cookies and website data.");
  ASSERT_TRUE(load(h, h.server().url("/third"), "third - Wanderpane"));
  EXPECT_EQ(h.server().hits("/cached.js"), 1);

  // The script's entry is on disk by now, not on its way there.
  ASSERT_TRUE(h.wait_until([&] { return engine_caches_files(h); }));
  EXPECT_EQ(delete_browsing_data(h, {"cache"}), "Deleted: cached files.");
  EXPECT_FALSE(engine_caches_files(h));
  ASSERT_TRUE(load(h, h.server().url("/fourth"), "fourth - Wanderpane"));
  EXPECT_EQ(h.server().hits("/cached.js"), 2);
  EXPECT_EQ(h.eval(kPage, "return window.cachedRuns;"), 1);
}

// The panel as a screen reader finds it: a named region with its heading, a named group of
// named check boxes, each with its explanation, and the buttons; what was deleted is said in a
// status line. Nothing chosen deletes nothing and says so; Escape gives the keyboard back.
TEST(FeaturesDeleteData, ThePanelIsReadable) {
  PrivateDisplay display;
  Harness h;
  h.eval("document.querySelector('#address').focus();");
  ASSERT_TRUE(open_and_choose(h, ".command-bar [data-menu=safety]", "Delete browsing history…"));
  ASSERT_TRUE(h.wait_js("!document.querySelector('#delete-data-panel').hidden"));
  EXPECT_EQ(h.eval("return document.activeElement.id;"), "delete-data-heading");
  EXPECT_EQ(h.eval(R"js(
    return [...document.querySelectorAll('#delete-data-panel input[type=checkbox]')].map((box) => [
      box.labels[0].textContent, box.checked, document.getElementById(box.getAttribute('aria-describedby')).textContent]);
  )js"),
            Json({{"History", true, "The addresses of the websites you have visited, the tabs you closed and your last session."},
                  {"Cookies and website data", false, "What websites store on this computer, such as sign-ins and preferences."},
                  {"Cached files", true, "Copies of webpages, images and media kept for faster viewing."},
                  {"Download list", false,
                   "The finished downloads in the Downloads panel. The files stay in your download folder."}}));

  std::string trees = read_accessible_trees(h);
  for (const char* line : {"landmark \"Delete Browsing History\"", "heading \"Delete Browsing History\"",
                           "panel \"Choose what to delete\"", "check box \"History\"",
                           "check box \"Cookies and website data\"", "check box \"Cached files\"",
                           "check box \"Download list\"", "push button \"Delete\"", "push button \"Cancel\"",
                           "push button \"Close Delete Browsing History\""}) {
    EXPECT_NE(trees.find(line), std::string::npos) << line << " in\n" << trees.substr(0, 6000);
  }
  EXPECT_EQ(h.eval("return document.querySelector('#delete-data-result').getAttribute('role');"), "status");

  EXPECT_EQ(delete_browsing_data(h, {}), "Choose what to delete.");
  h.eval("document.querySelector('#delete-data-heading').focus();"
         "document.activeElement.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true, cancelable: true}));");
  EXPECT_TRUE(h.wait_js("document.querySelector('#delete-data-panel').hidden"));
  EXPECT_EQ(h.eval("return document.activeElement.id;"), "address");
}
