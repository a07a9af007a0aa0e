// The native popup menus as the chrome builds them, context menus, and keyboard shortcuts.
#include "features_support.h"

#include "app/lifetime.h"
#include "real_input.h"

using namespace features;

namespace {

// One text per item: "Label", "(Label)" when disabled, "[x] Label" / "[ ] Label" for
// check items, "-" for a separator; the keys shown beside a label follow it after " | ".
std::string shown(const MenuEntry& e) {
  std::string text = e.keys.empty() ? e.label : e.label + " | " + e.keys;
  if (e.checked) text = std::string(*e.checked ? "[x] " : "[ ] ") + text;
  if (!e.enabled) text = "(" + text + ")";
  return text;
}

std::vector<std::string> shown(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> texts;
  for (const auto& e : entries) texts.push_back(shown(e));
  return texts;
}

using Texts = std::vector<std::string>;

const Texts kBars = {"[x] Menu Bar", "[x] Favorites Bar", "[x] Command Bar", "[x] Status Bar"};
// The View menu's zoom, full-screen and source items, on a tab without a page.
const Texts kViewItems = {"-", "(Zoom in | Ctrl++)", "(Zoom out | Ctrl+-)", "(Zoom to 100% | Ctrl+0)",
                          "Full screen | F11", "-", "(Page Source | Ctrl+U)", "-"};

Texts concat(Texts a, const Texts& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Opens a menu by a right click that the document sees at the element's centre.
std::vector<MenuEntry> open_context_menu(Harness& h, const std::string& selector) {
  h.eval("const el = document.querySelector(" + Json(selector).dump() +
         "); const r = el.getBoundingClientRect();"
         "el.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, button: 2,"
         " clientX: r.x + r.width / 2, clientY: r.y + r.height / 2}));");
  GtkMenu* menu = wait_menu(h);
  if (!menu) {
    ADD_FAILURE() << "no context menu for " << selector;
    return {};
  }
  return read_menu(menu);
}

// Tabs "one" to "four", each showing the page of its name, the last one current.
void open_four_tabs(Harness& h) {
  serve_pages(h);
  for (std::string name : {"one", "two", "three", "four"}) {
    if (name != "one") {
      ASSERT_TRUE(new_tab(h));
    }
    ASSERT_TRUE(load(h, h.server().url("/" + name), name + " - Wanderpane"));
  }
}

struct Case {
  std::string selector;
  Texts expected;
};

// Each menu shows exactly the expected items, in that order.
void expect_menus(Harness& h, const std::vector<Case>& cases, bool context = false) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selector);
    auto entries = context ? open_context_menu(h, c.selector) : open_menu(h, c.selector);
    EXPECT_EQ(shown(entries), c.expected);
    dismiss_menu(h);
  }
}

// Each menu holds the expected items, found by their label, each in the state its text shows;
// where they stand, and what else the menu holds, is for the tables of a fresh tab to say.
void expect_items(Harness& h, const std::vector<Case>& cases, bool context = false) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selector);
    Texts texts = shown(context ? open_context_menu(h, c.selector) : open_menu(h, c.selector));
    for (const auto& text : c.expected)
      EXPECT_TRUE(std::ranges::find(texts, text) != texts.end()) << text << " in " << testing::PrintToString(texts);
    dismiss_menu(h);
  }
}

// The menu shown holds `label` and has its first item selected, as after a key: the menu
// that a key opened, or went on to.
bool menu_from_keys(Harness& h, const std::string& label) {
  return h.wait_until([&] {
    GtkMenu* menu = h.app().showing_menu();
    if (!menu || !gtk_widget_get_visible(GTK_WIDGET(menu))) return false;
    auto entries = read_menu(menu);
    return has_item(entries, label) && !entries.empty() &&
           gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu)) == entries.front().widget;
  }, 5s);
}

// Where the menu being shown lies on the screen.
std::pair<int, int> menu_origin(Harness& h) {
  int x = 0, y = 0;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(h.app().showing_menu()));
  if (GdkWindow* window = gtk_widget_get_window(top)) gdk_window_get_origin(window, &x, &y);
  return {x, y};
}

bool expanded(Harness& h, const std::string& name) {
  return h.wait_js("document.querySelector('.menu-bar [data-menu=" + name + "]').getAttribute('aria-expanded') === 'true'");
}

}  // namespace

// A fresh tab: nothing is ready, one tab, no closed tabs, every bar shown, empty history.
TEST(FeaturesMenus, TablesOnAFreshTab) {
  PrivateDisplay display;
  Harness h;
  expect_menus(h, {
      {".menu-bar [data-menu=file]", {"New tab | Ctrl+T", "Open location | Ctrl+L", "Close tab | Ctrl+W", "-",
                                      "(Save Page As… | Ctrl+S)", "-", "Import Favorites…", "Export Favorites…",
                                      "-", "Exit | Ctrl+Q"}},
      {".menu-bar [data-menu=edit]", {"Select address | Ctrl+L", "(Find on this page… | Ctrl+F)"}},
      {".menu-bar [data-menu=view]",
       concat(concat({"(Back | Alt+Left)", "(Forward | Alt+Right)", "(Reload | F5)"}, kViewItems), kBars)},
      {"#travel", concat(concat({"(Back | Alt+Left)", "(Forward | Alt+Right)", "(Reload | F5)"}, kViewItems), kBars)},
      {".menu-bar [data-menu=favorites]",
       {"(Add to Favorites… | Ctrl+D)", "Organize Favorites…", "Show Favorites", "History | Ctrl+H"}},
      {".menu-bar [data-menu=tools]",
       concat({"Delete browsing history…", "-", "Interface size…", "(Connection information)", "(Quick Tabs)",
               "(Reopen closed tab | Shift+Ctrl+T)", "Downloads | Ctrl+J", "History | Ctrl+H"},
              kBars)},
      {".command-bar [data-menu=tools]",
       concat({"Delete browsing history…", "-", "Interface size…", "(Connection information)", "(Quick Tabs)",
               "(Reopen closed tab | Shift+Ctrl+T)", "Downloads | Ctrl+J", "History | Ctrl+H"},
              kBars)},
      {".menu-bar [data-menu=help]", {"Keyboard shortcuts"}},
      {"#toolbar-help", {"Keyboard shortcuts"}},
      {".command-bar [data-menu=page]", {"(Reload | F5)", "(Print… | Ctrl+P)"}},
      {".command-bar [data-menu=safety]", {"Delete browsing history…", "(Connection information)"}},
      {"#search-options", {"Google", "(Search this site)"}},
      {"#address-history", {"(No recent addresses)"}},
  });
  expect_menus(h, {
      {"#tabs .tab-select", {"New tab", "(Duplicate tab)", "(Reload)", "Close tab", "(Close other tabs)",
                             "(Reopen closed tab)"}},
      {"#start h1, #start", {"New tab", "(Reopen closed tab)", "(Add this page to Favorites)"}},
      {".caption, .chrome", kBars},
      {".status-bar", kBars},
      {".favorites-bar", kBars},
  }, true);
}

// Two tabs, a closed one, a page with history in the current tab, a hidden bar and a favorite.
TEST(FeaturesMenus, TablesFollowTheStateAtOpening) {
  PrivateDisplay display;
  Harness h;
  serve_pages(h);
  ASSERT_TRUE(load(h, h.server().url("/alpha"), "alpha - Wanderpane"));
  ASSERT_TRUE(new_tab(h));
  ASSERT_TRUE(load(h, h.server().url("/gamma"), "gamma - Wanderpane"));
  click(h, "#tabs .tab.active .tab-close");
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 1; }));
  ASSERT_TRUE(new_tab(h));
  ASSERT_TRUE(load(h, h.server().url("/beta"), "beta - Wanderpane"));
  ASSERT_TRUE(load(h, h.server().url("/delta"), "delta - Wanderpane"));
  ASSERT_TRUE(h.wait_js("!document.querySelector('#back').disabled"));
  click(h, "#bookmark");
  ASSERT_TRUE(open_and_choose(h, ".menu-bar [data-menu=view]", "Status Bar"));
  ASSERT_TRUE(h.wait_js("document.querySelector('.status-bar').hidden"));

  const Texts bars = {"[x] Menu Bar", "[x] Favorites Bar", "[x] Command Bar", "[ ] Status Bar"};
  expect_items(h, {
      {".menu-bar [data-menu=view]",
       concat({"Back | Alt+Left", "(Forward | Alt+Right)", "Reload | F5", "Zoom in | Ctrl++", "Zoom out | Ctrl+-",
               "Zoom to 100% | Ctrl+0", "Full screen | F11"},
              bars)},
      {".menu-bar [data-menu=edit]", {"Select address | Ctrl+L", "Find on this page… | Ctrl+F"}},
      {".menu-bar [data-menu=favorites]",
       {"Add to Favorites… | Ctrl+D", "Organize Favorites…", "Show Favorites", "History | Ctrl+H", "delta"}},
      {".menu-bar [data-menu=tools]",
       concat({"Delete browsing history…", "Interface size…", "Connection information", "Quick Tabs",
               "Reopen closed tab | Shift+Ctrl+T", "Downloads | Ctrl+J", "History | Ctrl+H"},
              bars)},
      {".command-bar [data-menu=page]", {"Reload | F5", "Print… | Ctrl+P"}},
      {".command-bar [data-menu=safety]", {"Delete browsing history…", "Connection information"}},
      {"#search-options", {"Google", "Search this site"}},
  });
  // The history's order is the menu's content: newest first.
  expect_menus(h, {
      {"#address-history", {h.server().url("/delta"), h.server().url("/beta"), h.server().url("/gamma"),
                            h.server().url("/alpha")}},
  });
  expect_items(h, {
      {"#tabs .tab:not(.active) .tab-select", {"New tab", "Duplicate tab", "Reload", "Close tab", "Close other tabs",
                                               "Reopen closed tab"}},
      {".favorites-bar", bars},
  }, true);
  // Menus that a fresh tab has no place for.
  expect_menus(h, {
      {"#favorites-strip [data-url]", {"Open", "Open in new tab", "Remove from Favorites"}},
      {"#address-form", bars},
  }, true);
}

// While a menu is shown, other buttons and right clicks open nothing; the state is reset after.
TEST(FeaturesMenus, OneMenuAtATime) {
  PrivateDisplay display;
  Harness h;
  auto first = open_menu(h, ".menu-bar [data-menu=file]");
  ASSERT_FALSE(first.empty());
  GtkMenu* menu = h.app().showing_menu();
  EXPECT_EQ(h.eval("return document.querySelector('.menu-bar [data-menu=file]').getAttribute('aria-expanded');"),
            "true");
  click(h, ".menu-bar [data-menu=help]");
  h.eval("document.querySelector('#start').dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true}));");
  h.pump(300ms);
  EXPECT_EQ(h.app().showing_menu(), menu);
  EXPECT_TRUE(has_item(read_menu(menu), "Exit")) << "the File menu is still the one shown";
  EXPECT_EQ(h.eval("return document.querySelector('.menu-bar [data-menu=help]').getAttribute('aria-expanded');"),
            "false");
  dismiss_menu(h);
  EXPECT_EQ(h.eval("return document.querySelector('.menu-bar [data-menu=file]').getAttribute('aria-expanded');"),
            "false");
  EXPECT_TRUE(has_item(open_menu(h, ".menu-bar [data-menu=help]"), "Keyboard shortcuts"));
  dismiss_menu(h);
}

// The chosen item's action runs on a later turn, after the menu has finished showing.
TEST(FeaturesMenus, ActionRunsAfterTheMenuClosed) {
  PrivateDisplay display;
  Harness h;
  h.eval(R"js(
    window.__seen = [];
    new MutationObserver(() => window.__seen.push({
      status: document.querySelector('#status').textContent,
      expanded: document.querySelector('#toolbar-help').getAttribute('aria-expanded')
    })).observe(document.querySelector('#status'), {childList: true, characterData: true, subtree: true});
  )js");
  ASSERT_TRUE(open_and_choose(h, "#toolbar-help", "Keyboard shortcuts"));
  ASSERT_TRUE(h.wait_js("document.querySelector('#status').textContent.startsWith('Ctrl/⌘+L')"));
  EXPECT_EQ(text_of(h, "#status"), "Ctrl/⌘+L address • Ctrl/⌘+T new tab • Ctrl/⌘+W close tab • Ctrl/⌘+R reload");
  Json seen = h.eval("return window.__seen;");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back()["expanded"], "false") << seen;
}

// The tab menu acts on the right-clicked tab, also when it is not the current one.
TEST(FeaturesMenus, TabMenuActsOnTheRightClickedTab) {
  PrivateDisplay display;
  Harness h;
  ASSERT_NO_FATAL_FAILURE(open_four_tabs(h));
  int hits = h.server().hits("/two");
  open_context_menu(h, "#tabs .tab:nth-child(2) .tab-select");
  ASSERT_TRUE(choose(h, "Reload"));
  ASSERT_TRUE(h.wait_until([&] { return h.server().hits("/two") == hits + 1; }));
  // Titles reach the tab strip once per frame: the label may still show the host.
  EXPECT_TRUE(h.wait_until([&] { return current_tab_label(h) == "two"; })) << current_tab_label(h);

  open_context_menu(h, "#tabs .tab:nth-child(1) .tab-select");
  ASSERT_TRUE(choose(h, "Duplicate tab"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 5; }));
  ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'one - Wanderpane'"));
  EXPECT_EQ(tab_labels(h), Json({"one", "two", "three", "four", "one"}));

  open_context_menu(h, "#tabs .tab:nth-child(2) .tab-select");
  ASSERT_TRUE(choose(h, "Close tab"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 4; }));
  EXPECT_EQ(tab_labels(h), Json({"one", "three", "four", "one"}));
  // Titles reach the tab strip once per frame: the label may still show the host.
  EXPECT_TRUE(h.wait_until([&] { return current_tab_label(h) == "one"; })) << current_tab_label(h);
}

// "Close other tabs" leaves the chosen tab; the others enter the closed tabs in strip
// order, so reopening brings back the rightmost first.
TEST(FeaturesMenus, CloseOtherTabsOrder) {
  PrivateDisplay display;
  Harness h;
  ASSERT_NO_FATAL_FAILURE(open_four_tabs(h));
  open_context_menu(h, "#tabs .tab:nth-child(2) .tab-select");
  ASSERT_TRUE(choose(h, "Close other tabs"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 1; }));
  EXPECT_EQ(tab_labels(h), Json({"two"}));
  EXPECT_EQ(h.eval("return document.querySelector('#tabs .tab.active').dataset.id;"), "2");
  const std::vector<std::string> expected = {"two", "four", "three", "one"};
  for (size_t round = 1; round < expected.size(); ++round) {
    ASSERT_TRUE(open_and_choose(h, ".menu-bar [data-menu=tools]", "Reopen closed tab"));
    ASSERT_TRUE(h.wait_until([&] { return tab_labels(h) == Json(std::vector(expected.begin(), expected.begin() + round + 1)); }))
        << tab_labels(h);
  }
  h.pump(300ms);
  EXPECT_EQ(tab_labels(h), Json({"two", "four", "three", "one"}));
}

// A text field keeps the engine's own context menu; other chrome parts get the shell's.
TEST(FeaturesMenus, TextFieldKeepsTheEngineMenu) {
  PrivateDisplay display;
  Harness h;
  int engine_menus = 0;
  g_signal_connect(h.native("shell"), "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer data) {
                     ++*static_cast<int*>(data);
                     return TRUE;  // the engine was about to show its menu; no need to see it
                   }),
                   &engine_menus);
  ASSERT_TRUE(real_click(h, "#address", 3));
  EXPECT_TRUE(h.wait_until([&] { return engine_menus == 1; }, 5s));
  EXPECT_EQ(h.app().showing_menu(), nullptr);
  ASSERT_TRUE(real_click(h, "#start", 3));
  GtkMenu* menu = wait_menu(h);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(has_item(read_menu(menu), "Add this page to Favorites")) << "the start page's own menu";
  dismiss_menu(h);
}

// A right click in the current tab's page opens the page menu at the pointer, with Back
// and Forward following the tab's history.
TEST(FeaturesMenus, PageMenuOnARightClickInThePage) {
  PrivateDisplay display;
  Harness h;
  serve_pages(h);
  ASSERT_TRUE(load(h, h.server().url("/first"), "first - Wanderpane"));
  ASSERT_TRUE(load(h, h.server().url("/second"), "second - Wanderpane"));
  ASSERT_TRUE(h.wait_js("!document.querySelector('#back').disabled"));
  ASSERT_TRUE(h.wait_until([&] { return h.visible("page-1"); }));
  h.pump(200ms);
  ASSERT_TRUE(real_click(h, "#viewport", 3));
  GtkMenu* menu = wait_menu(h);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(shown(read_menu(menu)), (Texts{"Back", "(Forward)", "-", "New tab", "Add to Favorites", "-", "Reload",
                                           "Print…", "Connection information"}));
  ASSERT_TRUE(choose(h, "Back"));
  ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'first - Wanderpane'"));
  ASSERT_TRUE(h.wait_js("!document.querySelector('#forward').disabled"));
  ASSERT_TRUE(real_click(h, "#viewport", 3));
  menu = wait_menu(h);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(shown(item(read_menu(menu), "Back")), "(Back)");
  EXPECT_EQ(shown(item(read_menu(menu), "Forward")), "Forward");
  dismiss_menu(h);

  // A report about a tab that is not the current one opens nothing.
  ASSERT_TRUE(new_tab(h));
  ASSERT_TRUE(h.app().emit("shell", "browser:context", "1"));
  h.pump(300ms);
  EXPECT_EQ(h.app().showing_menu(), nullptr);
  ASSERT_TRUE(h.app().emit("shell", "browser:context", "2"));
  ASSERT_NE(wait_menu(h), nullptr);
  EXPECT_EQ(shown(item(read_menu(h.app().showing_menu()), "Add to Favorites")), "(Add to Favorites)");
  dismiss_menu(h);
}

// A real press opens a menu; later the keyboard alone (Enter on a focused menu button)
// must still open one, although the last press is older than the last menu's grab.
TEST(FeaturesMenus, KeyboardOpensMenuAfterRealClick) {
  PrivateDisplay display;
  Harness h;
  ASSERT_TRUE(real_click(h, ".menu-bar [data-menu=edit]"));
  ASSERT_NE(wait_menu(h), nullptr);
  EXPECT_TRUE(has_item(read_menu(h.app().showing_menu()), "Select address")) << "the Edit menu";
  xdotool("key Escape");
  ASSERT_TRUE(h.wait_until([&] { return h.app().showing_menu() == nullptr; }));
  h.eval("document.querySelector('.menu-bar [data-menu=help]').focus();");
  h.pump(100ms);
  xdotool("key Return");
  GtkMenu* menu = wait_menu(h);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(has_item(read_menu(menu), "Keyboard shortcuts")) << "the Help menu";
  dismiss_menu(h);
}

// The menu bar's menus as a desktop's: Alt and a menu's letter, pressed in a page, opens it with
// its first item selected; Left and Right go on to the neighbouring menus and wrap at the ends,
// Return chooses, and the page sees none of these keys. A menu that a click opened goes on
// the same way; a drop-down's menu keeps Left and Right to itself.
TEST(FeaturesMenus, TheMenuBarFollowsTheArrowKeys) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  Harness h;
  serve_keepers(h);
  ASSERT_TRUE(load(h, h.server().url("/one"), "one - Wanderpane"));
  ASSERT_TRUE(click_into_page(h));
  ASSERT_TRUE(press_keys("alt+f"));
  ASSERT_TRUE(menu_from_keys(h, "Exit"));
  struct Step {
    std::string key, label, menu;
  };
  const std::vector<Step> steps = {
      {"Right", "Select address", "edit"}, {"Left", "Exit", "file"},          {"Left", "Keyboard shortcuts", "help"},
      {"Left", "Interface size…", "tools"}, {"Right", "Keyboard shortcuts", "help"}, {"Right", "Exit", "file"},
      {"Right", "Select address", "edit"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.key + " to " + step.menu);
    ASSERT_TRUE(press_keys(step.key));
    EXPECT_TRUE(menu_from_keys(h, step.label));
    EXPECT_TRUE(expanded(h, step.menu));
  }
  // Edit's first item, "Select address".
  ASSERT_TRUE(press_keys("Return"));
  EXPECT_TRUE(wait_address_focused(h));
  EXPECT_EQ(h.eval("page-1", "return window.__keys;"), Json::array());

  ASSERT_TRUE(real_click(h, ".menu-bar [data-menu=view]"));
  ASSERT_NE(wait_menu(h), nullptr);
  ASSERT_TRUE(press_keys("Right"));
  EXPECT_TRUE(menu_from_keys(h, "Show Favorites"));
  EXPECT_TRUE(expanded(h, "favorites"));
  dismiss_menu(h);

  auto recent = open_menu(h, "#address-history");
  ASSERT_TRUE(has_item(recent, h.server().url("/one")));
  GtkMenu* menu = h.app().showing_menu();
  for (const char* key : {"Right", "Left"}) ASSERT_TRUE(press_keys(key));
  h.pump(300ms);
  EXPECT_EQ(h.app().showing_menu(), menu);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(menu)));
  EXPECT_EQ(h.eval("return document.querySelector('#address-history').getAttribute('aria-expanded');"), "true");
  dismiss_menu(h);
}

// While the menu bar is hidden, Alt and a letter still open its menu, under its own button: the
// bar shows while its menus are open, and is hidden again after, as the user left it.
TEST(FeaturesMenus, AHiddenMenuBarShowsWhileItsMenusAreOpen) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  Harness h;
  serve_keepers(h);
  ASSERT_TRUE(load(h, h.server().url("/one"), "one - Wanderpane"));
  ASSERT_FALSE(open_menu(h, ".menu-bar [data-menu=tools]").empty());
  auto under_tools = menu_origin(h);
  dismiss_menu(h);
  ASSERT_TRUE(open_and_choose(h, ".menu-bar [data-menu=view]", "Menu Bar"));
  ASSERT_TRUE(h.wait_js("document.querySelector('.menu-bar').hidden"));

  ASSERT_TRUE(click_into_page(h));
  ASSERT_TRUE(press_keys("alt+t"));
  ASSERT_TRUE(menu_from_keys(h, "Interface size…"));
  EXPECT_EQ(h.eval("return document.querySelector('.menu-bar').hidden;"), false);
  EXPECT_EQ(menu_origin(h), under_tools);
  ASSERT_TRUE(press_keys("Right"));
  ASSERT_TRUE(menu_from_keys(h, "Keyboard shortcuts"));
  EXPECT_EQ(h.eval("return document.querySelector('.menu-bar').hidden;"), false);
  ASSERT_TRUE(press_keys("Escape"));
  ASSERT_TRUE(h.wait_until([&] { return h.app().showing_menu() == nullptr; }));
  EXPECT_TRUE(h.wait_js("document.querySelector('.menu-bar').hidden"));
  EXPECT_EQ(h.eval("return localStorage.getItem('hiddenBars').split(',').includes('menu');"), true);
}
