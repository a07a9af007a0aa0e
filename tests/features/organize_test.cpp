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
using testing_support::ScreenReader;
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

Json favorite_link(const std::string& title, const std::string& url) { return {{"title", title}, {"url", url}}; }
Json folder(const std::string& title, Json items) { return {{"title", title}, {"items", std::move(items)}}; }

// The window active and a screen reader following it, which has read the chrome's tree.
void arm_screen_reader(Harness& h, std::optional<ScreenReader>& reader) {
  ASSERT_TRUE(window_active(h));
  reader.emplace(h);
  std::string trees = reader->said();
  ASSERT_NE(trees.find("\"Address\""), std::string::npos) << "the chrome's tree was not read:\n" << trees.substr(0, 2000);
}

// A real drag with the pointer from one element's centre to another's, in small steps, with
// the loop running between them: the drag's own messages go through it.
bool real_drag(Harness& h, const std::string& from, const std::string& to) {
  gdk_display_sync(gdk_display_get_default());
  auto [from_x, from_y] = screen_centre(h, from);
  auto [to_x, to_y] = screen_centre(h, to);
  auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
  if (!xdotool("mousemove " + at(from_x, from_y) + " mousedown 1")) return false;
  h.pump(100ms);
  constexpr int kSteps = 12;
  for (int step = 1; step <= kSteps; ++step) {
    if (!xdotool("mousemove " + at(from_x + (to_x - from_x) * step / kSteps, from_y + (to_y - from_y) * step / kSteps)))
      return false;
    h.pump(60ms);
  }
  h.pump(200ms);
  bool released = xdotool("mouseup 1");
  h.pump(200ms);
  return released;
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
      favorite_link("Alpha", url("Alpha")),
      folder("Work", Json::array({favorite_link("Beta", url("Beta")), folder("Deep", Json::array({favorite_link("Gamma", url("Gamma"))})),
                                  favorite_link("Ftp", "ftp://example.test/")})),
      Json{{"title", 5}, {"items", Json::array()}},
      folder("Empty", Json::array()),
      favorite_link("Delta", url("Delta")),
  });
  h.eval("localStorage.setItem('favorites', " + Json(stored.dump()).dump() + ");");
  h.reload_chrome();

  auto entries = open_menu(h, ".menu-bar [data-menu=favorites]");
  EXPECT_EQ(labels_of(entries), (std::vector<std::string>{"Add to Favorites…", "Organize Favorites…", "Show Favorites",
                                                          "History", "-", "Alpha", "Work", "Empty", "Delta"}));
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
            Json::array({favorite_link("Alpha", url("Alpha")),
                         folder("Work", Json::array({favorite_link("Beta", url("Beta")), favorite_link("Gamma", url("Gamma"))})),
                         folder("Empty", Json::array()), favorite_link("Delta", url("Delta"))}));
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
  std::optional<ScreenReader> reader;
  arm_screen_reader(h, reader);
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
  EXPECT_EQ(stored_favorites(h), Json::array({favorite_link("Renamed", titled)}));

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
  EXPECT_EQ(stored_favorites(h), Json::array({favorite_link("Titled", titled)}));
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
    std::optional<ScreenReader> reader;
  arm_screen_reader(h, reader);
    ASSERT_TRUE(open_and_choose(h, ".menu-bar [data-menu=favorites]", "Organize Favorites…"));
    ASSERT_TRUE(h.wait_js("!document.querySelector('#favorites-panel').hidden && "
                          "document.activeElement.closest('.favorite-item')?.textContent.includes('one')"));

    // A new folder, named in place.
    ASSERT_TRUE(real_click(h, "#favorites-new-folder"));
    ASSERT_TRUE(h.wait_js("document.activeElement?.classList.contains('favorite-rename')"));
    // A screen reader reads the field that took the keyboard.
    EXPECT_NE(read_accessible_trees(h).find("\"New name for New Folder\""), std::string::npos);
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
    ASSERT_TRUE(real_drag(h, "#favorites-list .favorite-item:has([title='three']) .favorite-link", ".favorite-folder-name"));
    ASSERT_TRUE(h.wait_js("document.querySelector('.favorite-folder-items')?.textContent.includes('three')"));

    // "two", first in the folder, moves up out of it, before the folder.
    ASSERT_TRUE(real_click(h, "[aria-label='Move two up']"));
    expected = Json::array({favorite_link("First", url("one")), favorite_link("two", url("two")),
                            folder("Reading", Json::array({favorite_link("three", url("three"))}))});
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

namespace {

// The desktop's file chooser that the chrome's command opened, once it shows.
GtkFileChooser* wait_chooser(Harness& h) {
  GtkWidget* found = nullptr;
  h.wait_until([&] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* node = windows; node; node = node->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(node->data) && gtk_widget_get_visible(GTK_WIDGET(node->data)))
        found = GTK_WIDGET(node->data);
    g_list_free(windows);
    return found != nullptr;
  }, 10s);
  if (!found) ADD_FAILURE() << "no file chooser showed";
  return found ? GTK_FILE_CHOOSER(found) : nullptr;
}

// The user picks this file to open in the chooser and accepts.
bool pick_file(Harness& h, const std::string& path) {
  GtkFileChooser* chooser = wait_chooser(h);
  if (!chooser) return false;
  gtk_file_chooser_select_filename(chooser, path.c_str());
  bool selected = h.wait_until([&] {
    char* chosen = gtk_file_chooser_get_filename(chooser);
    bool same = chosen && path == chosen;
    g_free(chosen);
    return same;
  }, 10s);
  if (!selected) return false;
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  return true;
}

// The user names a new file in this folder to save to, and accepts.
bool pick_new_file(Harness& h, const std::string& folder, const std::string& name) {
  GtkFileChooser* chooser = wait_chooser(h);
  if (!chooser) return false;
  gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  gtk_file_chooser_set_current_name(chooser, name.c_str());
  h.pump(100ms);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  return true;
}

bool cancel_chooser(Harness& h) {
  GtkFileChooser* chooser = wait_chooser(h);
  if (!chooser) return false;
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  return true;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool status_is(Harness& h, const std::string& text) {
  return h.wait_js("document.querySelector('#status').textContent === " + Json(text).dump(), 10s);
}

// What another browser writes: dates and icons, a bar folder, a folder inside a folder, a
// separator, markup and entities in titles, and two addresses this browser cannot open.
const char* kOtherBrowsersFile = R"html(<!DOCTYPE NETSCAPE-Bookmark-file-1>
<!-- This is an automatically generated file. -->
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<TITLE>Bookmarks</TITLE>
<H1>Bookmarks Menu</H1>
<DL><p>
    <DT><H3 ADD_DATE="1700000000" LAST_MODIFIED="1700000001" PERSONAL_TOOLBAR_FOLDER="true">Bar &amp; Co</H3>
    <DL><p>
        <DT><A HREF="https://bar.test/one?a=1&amp;b=2" ADD_DATE="1700000002" ICON="data:image/png;base64,AAAA">One <b>bold</b></A>
        <DT><H3>Inner</H3>
        <DL><p>
            <DT><A HREF="http://inner.test/">Inner link</A>
        </DL><p>
        <DT><A HREF="javascript:alert(document.cookie)">Script</A>
    </DL><p>
    <HR>
    <DT><A HREF="http://top.test/" ADD_DATE="1700000003">&lt;img src=x onerror=alert(1)&gt;</A>
    <DT><A HREF="file:///etc/passwd">Local file</A>
    <DT><A HREF="HTTPS://UPPER.TEST/">Upper</A>
</DL><p>
)html";

// What this browser writes for it, and reads back as the same favorites.
const char* kExported = R"html(<!DOCTYPE NETSCAPE-Bookmark-file-1>
<!-- This is an automatically generated file.
     It will be read and overwritten.
     DO NOT EDIT! -->
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<TITLE>Bookmarks</TITLE>
<H1>Bookmarks</H1>
<DL><p>
    <DT><H3>Bar &amp; Co</H3>
    <DL><p>
        <DT><A HREF="https://bar.test/one?a=1&amp;b=2">One bold</A>
        <DT><A HREF="http://inner.test/">Inner link</A>
    </DL><p>
    <DT><A HREF="http://top.test/">&lt;img src=x onerror=alert(1)&gt;</A>
    <DT><A HREF="HTTPS://UPPER.TEST/">Upper</A>
</DL><p>
)html";

}  // namespace

// A bookmarks file of another browser imported through the file chooser keeps its folders
// (one level deep), skips the addresses this browser cannot open and says how many, shows its
// titles as text only; exported again it reads back as the same favorites, and importing that
// adds nothing twice. A cancelled chooser changes nothing; a file too large is refused.
TEST(FeaturesOrganize, BookmarksFileImportedAndExportedAgain) {
  PrivateDisplay display;
  Harness h;
  char pattern[] = "/tmp/varnelle-bookmarks-XXXXXX";
  std::string dir = g_mkdtemp(pattern);
  std::string source = dir + "/other.html";
  write_file(source, kOtherBrowsersFile);

  ASSERT_TRUE(open_and_choose(h, ".menu-bar [data-menu=file]", "Import Favorites…"));
  ASSERT_TRUE(pick_file(h, source));
  ASSERT_TRUE(status_is(h, "Imported 4 favorites; skipped 2 that Wanderpane cannot open."));
  Json imported = Json::array({folder("Bar & Co", Json::array({favorite_link("One bold", "https://bar.test/one?a=1&b=2"),
                                                               favorite_link("Inner link", "http://inner.test/")})),
                               favorite_link("<img src=x onerror=alert(1)>", "http://top.test/"),
                               favorite_link("Upper", "HTTPS://UPPER.TEST/")});
  EXPECT_EQ(stored_favorites(h), imported);
  EXPECT_EQ(texts(h, "#favorites-strip button"), Json({"Bar & Co", "<img src=x onerror=alert(1)>", "Upper"}));
  EXPECT_EQ(h.eval("return document.querySelectorAll('.chrome img:not([src^=\"data:\"]), .workspace b, img[src=x]').length;"),
            0);

  // Exported, it is this browser's own file of the same favorites.
  ASSERT_TRUE(open_and_choose(h, ".menu-bar [data-menu=file]", "Export Favorites…"));
  ASSERT_TRUE(pick_new_file(h, dir, "exported.html"));
  ASSERT_TRUE(status_is(h, "Favorites exported to exported.html."));
  std::string exported = read_file(dir + "/exported.html");
  EXPECT_EQ(exported, kExported);

  // Read back into a fresh list, it gives the same favorites; into this one, nothing twice.
  ASSERT_TRUE(open_and_choose(h, ".menu-bar [data-menu=file]", "Import Favorites…"));
  ASSERT_TRUE(pick_file(h, dir + "/exported.html"));
  ASSERT_TRUE(status_is(h, "Imported 0 favorites; skipped 0 that Wanderpane cannot open; 4 already in Favorites."));
  EXPECT_EQ(stored_favorites(h), imported);
  h.eval("localStorage.setItem('favorites', '[]');");
  h.reload_chrome();
  click(h, "#favorites");
  ASSERT_TRUE(h.wait_js("!document.querySelector('#favorites-panel').hidden"));
  click(h, "#favorites-import");
  ASSERT_TRUE(pick_file(h, dir + "/exported.html"));
  ASSERT_TRUE(status_is(h, "Imported 4 favorites; skipped 0 that Wanderpane cannot open."));
  EXPECT_EQ(stored_favorites(h), imported);
  click(h, "#favorites-export");
  ASSERT_TRUE(pick_new_file(h, dir, "again.html"));
  ASSERT_TRUE(status_is(h, "Favorites exported to again.html."));
  EXPECT_EQ(read_file(dir + "/again.html"), exported);

  // Cancelled, nothing changes and nothing is said; a file past 8 MB is not read.
  h.eval("document.querySelector('#status').textContent = 'Done';");
  click(h, "#favorites-import");
  ASSERT_TRUE(cancel_chooser(h));
  h.pump(300ms);
  EXPECT_EQ(text_of(h, "#status"), "Done");
  std::filesystem::resize_file(source, 9 * 1024 * 1024);
  click(h, "#favorites-import");
  ASSERT_TRUE(pick_file(h, source));
  ASSERT_TRUE(status_is(h, "That file is too large to be a bookmarks file (more than 8 MB)."));
  EXPECT_EQ(stored_favorites(h), imported);

  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}
