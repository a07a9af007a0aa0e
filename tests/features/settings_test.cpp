// View settings (interface size, page zoom, bars, the appearance panel) and the caption's
// window buttons under a window manager.
#include "features_support.h"
#include "window_manager.h"

#include <glib/gstdio.h>

#include <algorithm>
#include <filesystem>
#include <functional>

using namespace features;
using testing_support::WindowManager;

namespace {

Json crisp_for(Harness& h, const std::string& value) {
  return h.eval("const s = document.querySelector('#interface-size'); s.value = " + Json(value).dump() +
                "; s.dispatchEvent(new Event('change'));"
                "const root = document.documentElement;"
                "return [root.style.getPropertyValue('--ui-scale'), root.hasAttribute('data-crisp')];");
}

double engine_zoom(Harness& h, const std::string& label) { return webkit_web_view_get_zoom_level(h.native(label)); }

void choose_zoom(Harness& h, const std::string& value) {
  h.eval("const z = document.querySelector('#zoom'); z.value = " + Json(value).dump() +
         "; z.dispatchEvent(new Event('change'));");
}

bool escape(Harness& h) {
  Json taken = h.eval("return !(document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown',"
                      " {key: 'Escape', bubbles: true, cancelable: true}));");
  return taken.is_boolean() && taken.get<bool>();
}

}  // namespace

// Stored values that are not among the selectors' options give the defaults.
TEST(FeaturesSettings, InvalidStoredValuesFallBack) {
  PrivateDisplay display;
  Harness h;
  serve_pages(h);
  h.eval("localStorage.setItem('interfaceSize', '90'); localStorage.setItem('pageZoom', '3');"
         "localStorage.setItem('hiddenBars', ',menu,bogus');");
  h.reload_chrome();
  EXPECT_EQ(h.eval("const s = document.querySelector('#interface-size'); return [s.value, s.selectedOptions[0].textContent,"
                   " document.documentElement.style.getPropertyValue('--ui-scale')];"),
            Json({"auto", "Automatic", "1"}));
  EXPECT_EQ(h.eval("return ['.menu-bar', '.favorites-bar', '.command-bar', '.status-bar'].map(s => document.querySelector(s).hidden);"),
            Json({true, false, false, false}));
  ASSERT_TRUE(load(h, h.server().url("/page"), "page - Wanderpane"));
  EXPECT_EQ(h.eval("return document.querySelector('#zoom').value;"), "1");
  EXPECT_DOUBLE_EQ(engine_zoom(h, "page-1"), 1.0);

  h.eval("localStorage.setItem('interfaceSize', '125'); localStorage.setItem('pageZoom', '0.75');");
  h.reload_chrome();
  EXPECT_EQ(h.eval("return [document.querySelector('#interface-size').value,"
                   " document.documentElement.style.getPropertyValue('--ui-scale')];"),
            Json({"125", "1.25"}));
  ASSERT_TRUE(load(h, h.server().url("/page"), "page - Wanderpane"));
  EXPECT_EQ(h.eval("return document.querySelector('#zoom').value;"), "0.75");
  EXPECT_TRUE(h.wait_until([&] { return engine_zoom(h, "page-1") == 0.75; }));
}

// data-crisp marks the scales whose product with the device pixel ratio is whole.
TEST(FeaturesSettings, CrispAtRatioOne) {
  PrivateDisplay display;
  Harness h;
  ASSERT_EQ(h.eval("return window.devicePixelRatio;"), 1);
  EXPECT_EQ(crisp_for(h, "100"), Json({"1", true}));
  EXPECT_EQ(crisp_for(h, "125"), Json({"1.25", false}));
  EXPECT_EQ(crisp_for(h, "150"), Json({"1.5", false}));
  EXPECT_EQ(crisp_for(h, "175"), Json({"1.75", false}));
  EXPECT_EQ(crisp_for(h, "auto"), Json({"1", true}));
  EXPECT_EQ(h.eval("return localStorage.getItem('interfaceSize');"), "auto");
}

TEST(FeaturesSettings, CrispAtRatioTwo) {
  PrivateDisplay display;
  g_setenv("GDK_SCALE", "2", TRUE);
  Harness h;
  ASSERT_EQ(h.eval("return window.devicePixelRatio;"), 2);
  EXPECT_EQ(crisp_for(h, "100"), Json({"1", true}));
  EXPECT_EQ(crisp_for(h, "125"), Json({"1.25", false}));
  EXPECT_EQ(crisp_for(h, "150"), Json({"1.5", true}));
  EXPECT_EQ(crisp_for(h, "175"), Json({"1.75", false}));
}

// A zoom choice acts on the current tab only, and every tab opened later starts with it.
TEST(FeaturesSettings, ZoomChoiceForCurrentAndNewTabs) {
  PrivateDisplay display;
  Harness h;
  serve_pages(h);
  ASSERT_TRUE(load(h, h.server().url("/one"), "one - Wanderpane"));
  ASSERT_TRUE(new_tab(h));
  ASSERT_TRUE(load(h, h.server().url("/two"), "two - Wanderpane"));
  choose_zoom(h, "1.5");
  ASSERT_TRUE(h.wait_until([&] { return engine_zoom(h, "page-2") == 1.5; }));
  EXPECT_TRUE(h.wait_js("localStorage.getItem('pageZoom') === '1.5'"));
  EXPECT_DOUBLE_EQ(engine_zoom(h, "page-1"), 1.0);
  ASSERT_TRUE(new_tab(h));
  EXPECT_EQ(h.eval("return document.querySelector('#zoom').value;"), "1.5");
  ASSERT_TRUE(load(h, h.server().url("/three"), "three - Wanderpane"));
  EXPECT_TRUE(h.wait_until([&] { return engine_zoom(h, "page-3") == 1.5; }));
  click(h, "#tabs .tab:nth-child(1) .tab-select");
  ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'one - Wanderpane'"));
  EXPECT_EQ(h.eval("return document.querySelector('#zoom').value;"), "1");
  EXPECT_DOUBLE_EQ(engine_zoom(h, "page-1"), 1.0);
  EXPECT_DOUBLE_EQ(engine_zoom(h, "page-2"), 1.5);
}

// Hiding all four bars leaves the caption, the address bar and the tab bar; the page
// view follows the larger page area; the choice is remembered.
TEST(FeaturesSettings, HideAllFourBars) {
  PrivateDisplay display;
  Harness h;
  serve_pages(h);
  ASSERT_TRUE(load(h, h.server().url("/page"), "page - Wanderpane"));
  for (std::string label : {"Menu Bar", "Favorites Bar", "Command Bar", "Status Bar"})
    ASSERT_TRUE(open_and_choose(h, "#travel", label)) << label;
  const std::string bars = "['.menu-bar', '.favorites-bar', '.command-bar', '.status-bar']";
  ASSERT_TRUE(h.wait_js(bars + ".every(s => document.querySelector(s).getClientRects().length === 0)"));
  EXPECT_EQ(h.eval("return ['.window-caption', '.address-bar', '.tab-bar', '#tabs', '#viewport'].map(s => "
                   "document.querySelector(s).getClientRects().length > 0);"),
            Json({true, true, true, true, true}));
  // Nothing stored reads as one empty piece, which names no bar and is written back.
  EXPECT_EQ(h.eval("return localStorage.getItem('hiddenBars');"), ",menu,favorites,command,status");
  auto entries = open_menu(h, "#travel");
  for (std::string label : {"Menu Bar", "Favorites Bar", "Command Bar", "Status Bar"})
    EXPECT_EQ(item(entries, label).checked, std::optional<bool>(false)) << label;
  dismiss_menu(h);
  Json rect = h.eval("const r = document.querySelector('#viewport').getBoundingClientRect();"
                     "return [r.x, r.y, r.width, r.height];");
  EXPECT_TRUE(h.wait_until([&] {
    GtkAllocation a = h.allocation("page-1");
    return Json({a.x, a.y, a.width, a.height}) == rect;
  })) << rect;
  h.reload_chrome();
  EXPECT_TRUE(h.wait_js(bars + ".every(s => document.querySelector(s).hidden)"));
}

// Escape and the close button hide the appearance panel and focus the menu bar's Tools.
TEST(FeaturesSettings, AppearancePanelEscapeAndFocus) {
  PrivateDisplay display;
  Harness h;
  EXPECT_EQ(h.eval("return document.querySelector('#appearance-settings').hidden;"), true);
  // Away from the address field, which takes Escape for itself.
  h.eval("document.activeElement?.blur();");
  EXPECT_FALSE(escape(h));
  ASSERT_TRUE(open_and_choose(h, ".menu-bar [data-menu=tools]", "Interface size…"));
  ASSERT_TRUE(h.wait_js("!document.querySelector('#appearance-settings').hidden"));
  EXPECT_EQ(h.eval("return document.activeElement.id;"), "interface-size");
  EXPECT_TRUE(escape(h));
  EXPECT_EQ(h.eval("return [document.querySelector('#appearance-settings').hidden,"
                   " document.activeElement === document.querySelector('.menu-bar [data-menu=tools]')];"),
            Json({true, true}));
  ASSERT_TRUE(open_and_choose(h, ".command-bar [data-menu=tools]", "Interface size…"));
  ASSERT_TRUE(h.wait_js("!document.querySelector('#appearance-settings').hidden"));
  click(h, "#close-appearance");
  EXPECT_EQ(h.eval("return [document.querySelector('#appearance-settings').hidden,"
                   " document.activeElement === document.querySelector('.menu-bar [data-menu=tools]')];"),
            Json({true, true}));
}

// Escape closes the appearance panel from whichever chrome control has the keyboard, also from
// one that takes Escape for itself, which still does its own part. Real keys.
TEST(FeaturesSettings, EscapeInAnyChromeControlClosesThePanel) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  serve_pages(h);
  ASSERT_TRUE(load(h, h.server().url("/page"), "page - Wanderpane"));
  ASSERT_TRUE(window_active(h));
  const std::string address = h.server().url("/page");
  // A real click on a field, answered once the field has the keyboard.
  auto click_field = [&](const std::string& id) {
    return real_click(h, "#" + id) &&
           h.wait_js("document.hasFocus() && document.activeElement.id === " + Json(id).dump());
  };
  struct Case {
    std::string control;
    std::function<bool()> take_keyboard;  // with the panel open
    std::string focused;                  // the element that has it then
    std::string own_part;                 // what the control's own Escape did, afterwards
  };
  const std::vector<Case> cases = {
      {"the find bar", [&] { return click_field("address") && press_keys("ctrl+f"); }, "find-text",
       "document.querySelector('#find-bar').hidden"},
      {"the address field", [&] { return click_field("address") && xdotool("type --delay 5 typed"); }, "address",
       "document.querySelector('#address').value === " + Json(address).dump()},
      {"the search box", [&] { return click_field("search"); }, "search", "true"},
      {"the panel's own selector", [] { return true; }, "interface-size", "true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    ASSERT_TRUE(open_and_choose(h, ".menu-bar [data-menu=tools]", "Interface size…"));
    ASSERT_TRUE(h.wait_js("!document.querySelector('#appearance-settings').hidden"));
    ASSERT_TRUE(c.take_keyboard());
    ASSERT_TRUE(h.wait_js("document.hasFocus() && document.activeElement.id === " + Json(c.focused).dump()))
        << h.eval("return document.activeElement.id;");
    ASSERT_TRUE(press_keys("Escape"));
    EXPECT_TRUE(h.wait_js("document.querySelector('#appearance-settings').hidden && "
                          "document.activeElement === document.querySelector('.menu-bar [data-menu=tools]')"));
    EXPECT_TRUE(h.wait_js(c.own_part));
  }
}

namespace {

GdkWindowState window_state(Harness& h) { return gdk_window_get_state(gtk_widget_get_window(h.window())); }

// Whether the window manager's record of the window's state (_NET_WM_STATE) holds `name`, as it
// stands now on the display: GDK keeps no flag for some of its states.
bool window_manager_state_has(GtkWindow* window, const char* name) {
  GdkAtom type = GDK_NONE;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  if (!gdk_property_get(gtk_widget_get_window(GTK_WIDGET(window)), gdk_atom_intern_static_string("_NET_WM_STATE"),
                        gdk_atom_intern_static_string("ATOM"), 0, 1024, FALSE, &type, &format, &length, &data))
    return false;
  const auto* atoms = reinterpret_cast<const GdkAtom*>(data);
  const auto count = static_cast<std::size_t>(length) / sizeof(GdkAtom);
  bool found = std::find(atoms, atoms + count, gdk_atom_intern(name, FALSE)) != atoms + count;
  g_free(data);
  return found;
}

Json maximize_markers(Harness& h) {
  return h.eval("const b = document.querySelector('#window-maximize');"
                "return [b.dataset.maximized, document.documentElement.dataset.maximized, b.title, b.getAttribute('aria-label')];");
}

}  // namespace

TEST(FeaturesCaption, MinimizeMaximizeRestore) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  ASSERT_TRUE(h.wait_js("document.querySelector('#window-maximize').dataset.maximized === 'false'"));
  EXPECT_EQ(maximize_markers(h), Json({"false", "false", "Maximize", "Maximize"}));

  h.eval("window.__resizes = []; addEventListener('resize', () => window.__resizes.push([innerWidth, performance.now()]));");
  click(h, "#window-maximize");
  ASSERT_TRUE(h.wait_until([&] { return gtk_window_is_maximized(GTK_WINDOW(h.window())); }));
  ASSERT_TRUE(h.wait_js("document.querySelector('#window-maximize').dataset.maximized === 'true'")) << h.eval("return [window.__resizes, performance.now(), innerWidth];") << h.allocation("shell").width;
  EXPECT_EQ(maximize_markers(h), Json({"true", "true", "Restore", "Restore"}));

  click(h, "#window-maximize");
  ASSERT_TRUE(h.wait_until([&] { return !gtk_window_is_maximized(GTK_WINDOW(h.window())); }));
  ASSERT_TRUE(h.wait_js("document.querySelector('#window-maximize').dataset.maximized === 'false'")) << h.eval("return [window.__resizes, performance.now(), innerWidth];") << h.allocation("shell").width;
  EXPECT_EQ(maximize_markers(h), Json({"false", "false", "Maximize", "Maximize"}));

  click(h, "#window-minimize");
  EXPECT_TRUE(h.wait_until([&] { return (window_state(h) & GDK_WINDOW_STATE_ICONIFIED) != 0; }));
  gtk_window_present(GTK_WINDOW(h.window()));
  EXPECT_TRUE(h.wait_until([&] { return (window_state(h) & GDK_WINDOW_STATE_ICONIFIED) == 0; }));
}

// After quick changes made by the window manager's side, the button shows the last state.
TEST(FeaturesCaption, LastMaximizedAnswerWins) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  GtkWindow* window = GTK_WINDOW(h.window());
  h.eval("window.__resizes = []; addEventListener('resize', () => window.__resizes.push([innerWidth, performance.now()]));");
  for (int round = 0; round < 3; ++round) {
    gtk_window_maximize(window);
    h.pump(30ms);
    gtk_window_unmaximize(window);
    h.pump(30ms);
    gtk_window_resize(window, 900 + 40 * round, 700);
    h.pump(10ms);
  }
  gtk_window_maximize(window);
  // A busy window manager takes the requests late, one by one: the window can show an earlier
  // round's maximize while that round's restore and the last maximize still wait. It takes them
  // in order, so once it has taken one more request, the last maximize is behind it.
  gtk_window_set_keep_above(window, TRUE);
  ASSERT_TRUE(h.wait_until([&] { return window_manager_state_has(window, "_NET_WM_STATE_ABOVE"); }, 20s));
  ASSERT_TRUE(h.wait_until([&] { return gtk_window_is_maximized(window); }));
  EXPECT_TRUE(h.wait_js("document.querySelector('#window-maximize').dataset.maximized === 'true'"))
      << h.eval("return [window.__resizes, performance.now(), innerWidth];") << h.allocation("shell").width;
  h.pump(500ms);
  EXPECT_EQ(maximize_markers(h), Json({"true", "true", "Restore", "Restore"}));
}

// The close button ends the real program with status 0.
TEST(FeaturesCaption, CloseEndsTheProgram) {
  PrivateDisplay display;
  std::pair<int, int> close_button;
  {
    Harness h;
    close_button = screen_centre(h, "#window-close");
  }
  char pattern[] = "/tmp/varnelle-close-XXXXXX";
  std::string dir = g_mkdtemp(pattern);
  std::vector<std::string> environment;
  for (char** entry = g_get_environ(), **it = entry; *it; ++it) environment.emplace_back(*it);
  for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
    environment.push_back(std::string(name) + "=" + dir + "/" + name);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const char* argv[] = {VARNELLE_PROGRAM, nullptr};
  GPid pid = 0;
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), envp.data(),
                            GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL), end_with_parent, nullptr, &pid,
                            nullptr));
  int status = -1;
  bool ended = false;
  // Click until the chrome has started and takes the click (bounded).
  for (int attempt = 0; attempt < 60 && !ended; ++attempt) {
    g_usleep(250 * 1000);
    xdotool("mousemove " + std::to_string(close_button.first) + " " + std::to_string(close_button.second) + " click 1");
    for (int wait = 0; wait < 5 && !ended; ++wait) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) g_usleep(50 * 1000);
    }
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  g_spawn_close_pid(pid);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  ASSERT_TRUE(ended) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

namespace {

// The texts of the tooltips on screen.
std::vector<std::string> tooltips_shown() {
  std::vector<std::string> texts;
  std::function<void(GtkWidget*, std::string&)> collect = [&](GtkWidget* widget, std::string& text) {
    if (GTK_IS_LABEL(widget)) text += gtk_label_get_text(GTK_LABEL(widget));
    if (!GTK_IS_CONTAINER(widget)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* node = children; node; node = node->next) collect(GTK_WIDGET(node->data), text);
    g_list_free(children);
  };
  GList* windows = gtk_window_list_toplevels();
  for (GList* node = windows; node; node = node->next) {
    auto* window = GTK_WINDOW(node->data);
    if (gtk_window_get_type_hint(window) != GDK_WINDOW_TYPE_HINT_TOOLTIP || !gtk_widget_get_mapped(GTK_WIDGET(window)))
      continue;
    std::string text;
    collect(GTK_WIDGET(window), text);
    texts.push_back(text);
  }
  g_list_free(windows);
  return texts;
}

bool tooltip_shown(const std::string& text) {
  auto texts = tooltips_shown();
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Rests the pointer on an element until its tooltip shows, nudging it now and then.
bool hover_until_tooltip(Harness& h, const std::string& selector, const std::string& text) {
  auto [x, y] = screen_centre(h, selector);
  for (int nudge = 0; nudge < 10; ++nudge) {
    if (!xdotool("mousemove " + std::to_string(x - 3 + nudge % 2) + " " + std::to_string(y) + " mousemove " +
                 std::to_string(x + nudge % 2) + " " + std::to_string(y)))
      return false;
    if (h.wait_until([&] { return tooltip_shown(text); }, 1500ms)) return true;
  }
  return false;
}

}  // namespace

// The maximize button moves with the window it maximizes or restores, while the pointer stays:
// the tooltip of the state it had does not stay behind on screen, also when the hand moves a
// little during the click.
TEST(FeaturesCaption, NoTooltipOfTheOldStateStaysBehind) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  ASSERT_TRUE(window_active(h));
  GtkWindow* window = GTK_WINDOW(h.window());
  for (bool maximizing : {true, false}) {
    std::string before = maximizing ? "Maximize" : "Restore";
    std::string after = maximizing ? "Restore" : "Maximize";
    SCOPED_TRACE(before);
    ASSERT_TRUE(hover_until_tooltip(h, "#window-maximize", before)) << "no tooltip " << before;
    ASSERT_TRUE(xdotool("mousedown 1 sleep 0.1 mousemove_relative 1 0 sleep 0.05 mouseup 1"));
    ASSERT_TRUE(h.wait_until([&] { return gtk_window_is_maximized(window) == maximizing; }));
    ASSERT_TRUE(h.wait_js("document.querySelector('#window-maximize').title === " + Json(after).dump()));
    for (int check = 0; check < 20; ++check) {
      h.pump(50ms);
      ASSERT_FALSE(tooltip_shown(before)) << "the tooltip " << before << " stayed";
    }
  }
}
