// Favorites a person manages: the Favorites menu and the folders' drop-downs, the editor that
// shows what was added, organizing in the panel (rename, move, folders, drag), what survives a
// restart, and a bookmarks file imported and exported again. The chrome's fields are driven by
// real keys with the accessible trees read, as a screen reader would.
#include <glib/gstdio.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "accessibility.h"
#include "features_support.h"
#include "window_manager.h"

using namespace features;
using testing_support::read_accessible_trees;
using testing_support::WindowManager;

namespace {

Json stored_favorites(Harness& h) { return h.eval("return JSON.parse(localStorage.getItem('favorites'));"); }

Json texts(Harness& h, const std::string& selector) {
  return h.eval("return [...document.querySelectorAll(" + Json(selector).dump() + ")].map(e => e.textContent);");
}

bool type(Harness& h, const std::string& text) {
  bool typed = xdotool("type --delay 20 " + Json(text).dump());
  h.pump(50ms);
  return typed;
}

Json link(const std::string& title, const std::string& url) { return {{"title", title}, {"url", url}}; }
Json folder(const std::string& title, Json items) { return {{"title", title}, {"items", std::move(items)}}; }

// Counts the chrome's web process ending: the engine's crash on a removed focused field.
struct CrashWatch {
  explicit CrashWatch(Harness& h) {
    g_signal_connect(h.native("shell"), "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                       ++*static_cast<int*>(data);
                     }),
                     &ended);
  }
  int ended = 0;
};

// The window active and the accessible trees read, so that the engine keeps the chrome's
// accessible objects from then on.
void arm_screen_reader(Harness& h) {
  ASSERT_TRUE(window_active(h));
  std::string trees = read_accessible_trees(h);
  ASSERT_NE(trees.find("\"Address\""), std::string::npos) << "the chrome's tree was not read:\n" << trees.substr(0, 2000);
}

bool editor_shown(Harness& h) {
  return h.wait_js("!document.querySelector('#favorite-editor').hidden && "
                   "document.activeElement === document.querySelector('#favorite-name')");
}

bool editor_gone(Harness& h) { return h.wait_js("document.querySelector('#favorite-editor').hidden"); }

}  // namespace

// The Favorites menu lists the favorites after its own items, each folder a sub-menu (an empty
// one says so); the bar shows folders as drop-downs. A stored list of an older form, or with
// folders nested deeper than the menus show, reads as links and folders one level deep.
TEST(FeaturesOrganize, MenuListsFavoritesAndFoldersOpenAsSubMenus) {
  PrivateDisplay display;
  Harness h;
  serve_pages(h);
  auto url = [&](const std::string& name) { return h.server().url("/" + name); };
  Json stored = Json::array({
      link("Alpha", url("Alpha")),
      folder("Work", Json::array({link("Beta", url("Beta")), folder("Deep", Json::array({link("Gamma", url("Gamma"))})),
                                  link("Ftp", "ftp://example.test/")})),
      Json{{"title", 5}, {"items", Json::array()}},
      folder("Empty", Json::array()),
      link("Delta", url("Delta")),
  });
  h.eval("localStorage.setItem('favorites', " + Json(stored.dump()).dump() + ");");
  h.reload_chrome();

  auto entries = open_menu(h, ".menu-bar [data-menu=favorites]");
  EXPECT_EQ(labels_of(entries), (std::vector<std::string>{"Add to Favorites…", "Organize Favorites…", "Show Favorites",
                                                          "-", "Alpha", "Work", "Empty", "Delta"}));
  EXPECT_EQ(labels_of(submenu_items(h, "Work")), (std::vector<std::string>{"Beta", "Gamma"}));
  auto empty = submenu_items(h, "Empty");
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].label, "(Empty)");
  EXPECT_FALSE(empty[0].enabled);
  ASSERT_TRUE(choose_in_submenu(h, "Work", "Gamma"));
  ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'Gamma - Wanderpane'"));

  ASSERT_TRUE(open_and_choose(h, ".menu-bar [data-menu=favorites]", "Delta"));
  ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'Delta - Wanderpane'"));

  // The bar: links, and folders that open their links as a drop-down.
  EXPECT_EQ(texts(h, "#favorites-strip button"), Json({"Alpha", "Work", "Empty", "Delta"}));
  EXPECT_EQ(h.eval("return [...document.querySelectorAll('#favorites-strip .favorite-folder')]"
                   ".map(b => b.getAttribute('aria-haspopup'));"),
            Json({"menu", "menu"}));
  entries = open_menu(h, "#favorites-strip .favorite-folder");
  EXPECT_EQ(labels_of(entries), (std::vector<std::string>{"Beta", "Gamma"}));
  EXPECT_EQ(h.eval("return document.querySelector('#favorites-strip .favorite-folder').getAttribute('aria-expanded');"),
            "true");
  ASSERT_TRUE(choose(h, "Beta"));
  ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'Beta - Wanderpane'"));

  // The next write stores the list as it was read.
  click(h, "#favorites-strip [data-url]");
  ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'Alpha - Wanderpane'"));
  click(h, "#bookmark");
  ASSERT_TRUE(h.wait_js("document.querySelector('#status').textContent === 'Already in Favorites'"));
  click(h, "#favorite-done");
  EXPECT_EQ(stored_favorites(h),
            Json::array({link("Alpha", url("Alpha")),
                         folder("Work", Json::array({link("Beta", url("Beta")), link("Gamma", url("Gamma"))})),
                         folder("Empty", Json::array()), link("Delta", url("Delta"))}));
}

// Ctrl+D from the page and the add button show what was added in a named dialog region that
// takes the keyboard: the name typed there is the favorite's, Remove takes it away again, and
// Escape gives the keyboard back where it was. Enter in the name field, with the accessible
// trees read, must not end the chrome's web process.
TEST(FeaturesOrganize, AddEditorRenamesRemovesAndGivesTheKeyboardBack) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  serve_pages(h);
  CrashWatch crashes(h);
  std::string titled = h.server().url("/Titled");
  ASSERT_TRUE(load(h, titled, "Titled - Wanderpane"));
  arm_screen_reader(h);
  ASSERT_TRUE(page_placed_over_area(h, "page-1"));
  int page_height = h.allocation("page-1").height;

  ASSERT_TRUE(real_click_in_page(h, "page-1", "body"));
  ASSERT_TRUE(press_keys("ctrl+d"));
  ASSERT_TRUE(editor_shown(h));
  EXPECT_EQ(text_of(h, "#status"), "Added to Favorites");
  EXPECT_EQ(h.eval("const e = document.querySelector('#favorite-editor');"
                   "return [e.getAttribute('role'), document.getElementById(e.getAttribute('aria-labelledby')).textContent,"
                   " document.querySelector('#favorite-name').value];"),
            Json({"dialog", "Added to Favorites", "Titled"}));
  // The page gives up the room the editor takes.
  EXPECT_TRUE(page_placed_over_area(h, "page-1"));
  EXPECT_LT(h.allocation("page-1").height, page_height);
  std::string trees = read_accessible_trees(h);
  EXPECT_NE(trees.find("dialog \"Added to Favorites\""), std::string::npos) << trees.substr(0, 3000);

  ASSERT_TRUE(press_keys("ctrl+a"));
  ASSERT_TRUE(type(h, "Renamed"));
  ASSERT_TRUE(press_keys("Return"));
  ASSERT_TRUE(editor_gone(h));
  EXPECT_EQ(texts(h, "#favorites-strip button"), Json({"Renamed"}));
  EXPECT_EQ(stored_favorites(h), Json::array({link("Renamed", titled)}));

  // Again on the same page: the editor shows the favorite it has; Remove takes it away.
  ASSERT_TRUE(press_keys("ctrl+d"));
  ASSERT_TRUE(editor_shown(h));
  EXPECT_EQ(h.eval("return [document.querySelector('#favorite-editor-heading').textContent,"
                   " document.querySelector('#favorite-name').value];"),
            Json({"Already in Favorites", "Renamed"}));
  ASSERT_TRUE(real_click(h, "#favorite-remove"));
  ASSERT_TRUE(editor_gone(h));
  EXPECT_EQ(text_of(h, "#status"), "Removed from Favorites");
  EXPECT_EQ(stored_favorites(h), Json::array());

  // The add button: Escape closes the editor, the favorite stays, the keyboard is back on it.
  ASSERT_TRUE(real_click(h, "#bookmark"));
  ASSERT_TRUE(editor_shown(h));
  ASSERT_TRUE(type(h, "not kept"));
  ASSERT_TRUE(press_keys("Escape"));
  ASSERT_TRUE(editor_gone(h));
  EXPECT_EQ(h.eval("return document.activeElement.id;"), "bookmark");
  EXPECT_EQ(stored_favorites(h), Json::array({link("Titled", titled)}));
  EXPECT_EQ(crashes.ended, 0);
  EXPECT_EQ(h.eval("return document.querySelectorAll('#favorite-name').length;"), 1);
}

// In the panel, with real keys and the accessible trees read: a new folder named in place, a
// favorite renamed in place, moves up and down into and out of a folder, a favorite dragged
// into a folder; the menus and the bar follow, and all of it is there after a restart.
TEST(FeaturesOrganize, PanelRenamesMovesFoldersAndKeepsThemAcrossARestart) {
  PrivateDisplay display;
  WindowManager manager;
  char pattern[] = "/tmp/varnelle-organize-XXXXXX";
  std::string dir = g_mkdtemp(pattern);
  g_setenv("VARNELLE_TEST_REUSE_DIR", dir.c_str(), TRUE);
  Json expected;
  {
    Harness h;
    serve_pages(h);
    CrashWatch crashes(h);
    auto url = [&](const std::string& name) { return h.server().url("/" + name); };
    for (std::string name : {"one", "two", "three"}) {
      ASSERT_TRUE(load(h, url(name), name + " - Wanderpane"));
      click(h, "#bookmark");
      click(h, "#favorite-done");
    }
    arm_screen_reader(h);
    ASSERT_TRUE(open_and_choose(h, ".menu-bar [data-menu=favorites]", "Organize Favorites…"));
    ASSERT_TRUE(h.wait_js("!document.querySelector('#favorites-panel').hidden && "
                          "document.activeElement.closest('.favorite-item')?.textContent.includes('one')"));

    // A new folder, named in place.
    ASSERT_TRUE(real_click(h, "#favorites-new-folder"));
    ASSERT_TRUE(h.wait_js("document.activeElement?.classList.contains('favorite-rename')"));
    ASSERT_TRUE(press_keys("ctrl+a"));
    ASSERT_TRUE(type(h, "Reading"));
    ASSERT_TRUE(press_keys("Return"));
    ASSERT_TRUE(h.wait_js("document.querySelector('.favorite-folder-name')?.textContent === 'Reading'"));
    EXPECT_EQ(h.eval("return document.activeElement.dataset.tool;"), "rename");

    // "two" moves down past "three", then into the folder; the keyboard stays on its button.
    ASSERT_TRUE(real_click(h, "[aria-label='Move two down']"));
    ASSERT_TRUE(press_keys("Return"));
    ASSERT_TRUE(h.wait_js("document.querySelector('.favorite-folder-items')?.textContent.includes('two')"));
    EXPECT_EQ(h.eval("return document.activeElement.getAttribute('aria-label');"), "Move two down");

    // "one" renamed in place, by F2 on its link.
    h.eval("document.querySelector('#favorites-list [data-url]').focus();");
    ASSERT_TRUE(press_keys("F2"));
    ASSERT_TRUE(h.wait_js("document.activeElement?.classList.contains('favorite-rename')"));
    ASSERT_TRUE(press_keys("ctrl+a"));
    ASSERT_TRUE(type(h, "First"));
    ASSERT_TRUE(press_keys("Return"));
    ASSERT_TRUE(h.wait_js("document.querySelector('#favorites-list [data-url]').textContent === 'First'"));

    // "three" dragged onto the folder goes in at its end.
    auto [from_x, from_y] = screen_centre(h, "#favorites-list .favorite-item:has([title='three'])");
    auto [to_x, to_y] = screen_centre(h, ".favorite-folder-row");
    std::string drag = "mousemove " + std::to_string(from_x) + " " + std::to_string(from_y) + " mousedown 1";
    for (int step = 1; step <= 8; ++step) {
      drag += " mousemove " + std::to_string(from_x + (to_x - from_x) * step / 8) + " " +
              std::to_string(from_y + (to_y - from_y) * step / 8) + " sleep 0.05";
    }
    drag += " sleep 0.2 mouseup 1";
    ASSERT_TRUE(xdotool(drag));
    ASSERT_TRUE(h.wait_js("document.querySelector('.favorite-folder-items')?.textContent.includes('three')"));

    // "two", first in the folder, moves up out of it, before the folder.
    ASSERT_TRUE(real_click(h, "[aria-label='Move two up']"));
    expected = Json::array({link("First", url("one")), link("two", url("two")),
                            folder("Reading", Json::array({link("three", url("three"))}))});
    ASSERT_TRUE(h.wait_until([&] { return stored_favorites(h) == expected; })) << stored_favorites(h);

    auto entries = open_menu(h, ".menu-bar [data-menu=favorites]");
    EXPECT_TRUE(has_item(entries, "Reading"));
    EXPECT_EQ(labels_of(submenu_items(h, "Reading")), std::vector<std::string>{"three"});
    dismiss_menu(h);
    EXPECT_EQ(crashes.ended, 0);
  }
  {
    Harness h;
    EXPECT_EQ(stored_favorites(h), expected);
    EXPECT_EQ(texts(h, "#favorites-strip button"), Json({"First", "two", "Reading"}));
    EXPECT_EQ(texts(h, "#favorites-list .favorite-folder-items [data-url]"), Json({"three"}));
  }
  g_unsetenv("VARNELLE_TEST_REUSE_DIR");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}
