// The keys desktop browsers share, pressed for real: moving between tabs, back and forward,
// and the page zoom by the zoom selector's steps.
#include "features_support.h"
#include "real_input.h"
#include "window_manager.h"

using namespace features;
using testing_support::WindowManager;

namespace {

// Where the keyboard is when the keys are pressed.
enum class Focus { chrome, page };

std::string current_page(Harness& h) {
  Json id = h.eval("return String(document.querySelector('#tabs .tab.active').dataset.id);");
  return id.is_string() ? "page-" + id.get<std::string>() : "";
}

// The label of the web view with the keyboard focus, or "none".
std::string keyboard_holder(Harness& h) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(h.window()));
  for (const auto& [label, view] : h.app().views())
    if (focus && GTK_WIDGET(h.native(label)) == focus) return label;
  return "none";
}

// Gives the keyboard to the chrome, or to the current tab's page view, by a real click. A page
// that gets the keyboard notes every key that reaches it.
void take_keyboard(Harness& h, Focus focus) {
  ASSERT_TRUE(window_active(h));
  if (focus == Focus::chrome) {
    ASSERT_TRUE(real_click(h, "#status"));
    return;
  }
  std::string label = current_page(h);
  ASSERT_TRUE(page_placed_over_area(h, label));
  h.eval(label, "if (!window.__keys) { window.__keys = []; addEventListener('keydown', (e) => window.__keys.push(e.key), true); }");
  ASSERT_TRUE(real_click_in_page(h, label, "body"));
  ASSERT_TRUE(h.wait_until([&] { return gtk_widget_has_focus(GTK_WIDGET(h.native(label))); }, 5s))
      << "the keyboard is with " << keyboard_holder(h) << ", the window "
      << (gtk_window_is_active(GTK_WINDOW(h.window())) ? "active" : "not active");
}

// The keys other than modifiers and locks that reached a page: a browser's key never does.
Json keys_seen(Harness& h, const std::string& label) {
  return h.eval(label, "return (window.__keys || []).filter((k) => !['Control', 'Shift', 'Alt', 'NumLock'].includes(k));");
}

std::string current_caption(Harness& h) { return caption(h); }

bool caption_is(Harness& h, const std::string& text) {
  return h.wait_js("document.querySelector('#caption-title').textContent === " + Json(text).dump(), 5s);
}

// Opens a tab per name, each with the page of that name; the last one stays current.
void open_tabs(Harness& h, const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      ASSERT_TRUE(new_tab(h));
    }
    ASSERT_TRUE(load(h, h.server().url("/" + names[i]), names[i] + " - Wanderpane"));
  }
}

// The current tab's page view's zoom as the engine has it.
double engine_zoom(Harness& h) {
  std::string label = "page-" + h.eval("return String(document.querySelector('#tabs .tab.active').dataset.id);").get<std::string>();
  WebKitWebView* view = h.native(label);
  return view ? webkit_web_view_get_zoom_level(view) : 0;
}

// Ctrl+Tab, Ctrl+PageDown and the others, wrapping at both ends; Ctrl+1 to Ctrl+8 name a tab
// only when it exists; Ctrl+9 is the last one.
void move_between_tabs(Harness& h, Focus focus) {
  serve_pages(h);
  open_tabs(h, {"one", "two", "three"});
  struct Row {
    std::string keys;
    std::string tab;  // the current tab afterwards
  };
  const std::vector<Row> rows = {
      {"ctrl+Tab", "one"},         {"ctrl+Tab", "two"},   {"ctrl+Next", "three"}, {"ctrl+Next", "one"},
      {"ctrl+shift+Tab", "three"}, {"ctrl+Prior", "two"}, {"ctrl+Prior", "one"},  {"ctrl+Prior", "three"},
      {"ctrl+1", "one"},           {"ctrl+3", "three"},   {"ctrl+2", "two"},      {"ctrl+4", "two"},
      {"ctrl+8", "two"},           {"ctrl+9", "three"},   {"ctrl+KP_1", "one"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.keys);
    take_keyboard(h, focus);
    std::string pressed_in = current_page(h);
    ASSERT_TRUE(press_keys(row.keys));
    EXPECT_TRUE(caption_is(h, row.tab + " - Wanderpane")) << current_caption(h);
    EXPECT_EQ(current_tab_label(h), row.tab);
    EXPECT_EQ(tab_labels(h), Json({"one", "two", "three"}));
    if (focus == Focus::page) {
      EXPECT_EQ(keys_seen(h, pressed_in), Json::array());
    }
  }
}

// Back and Forward when available, nothing at either end of the history; the zoom selector's
// steps in turn, both ways, stopping at its ends, with the page, the selector and the stored
// choice following, and a new tab starting at the last choice.
void travel_and_zoom(Harness& h, Focus focus) {
  serve_pages(h);
  open_tabs(h, {"one"});
  ASSERT_TRUE(load(h, h.server().url("/two"), "two - Wanderpane"));
  ASSERT_TRUE(h.wait_js("!document.querySelector('#back').disabled"));
  const std::vector<std::pair<std::string, std::string>> travel = {
      {"alt+Left", "one"}, {"alt+Left", "one"}, {"alt+Right", "two"},
      {"alt+Right", "two"}, {"alt+Left", "one"}, {"alt+Right", "two"},
  };
  for (const auto& [keys, page] : travel) {
    SCOPED_TRACE(keys);
    take_keyboard(h, focus);
    ASSERT_TRUE(press_keys(keys));
    h.pump(300ms);
    EXPECT_TRUE(caption_is(h, page + " - Wanderpane")) << current_caption(h);
    ASSERT_TRUE(h.wait_js("document.querySelector('#status').textContent === 'Done'"));
  }
  const std::vector<std::pair<std::string, std::string>> zoom = {
      {"ctrl+plus", "1.25"}, {"ctrl+equal", "1.5"},         {"ctrl+KP_Add", "2"}, {"ctrl+plus", "2"},
      {"ctrl+minus", "1.5"}, {"ctrl+KP_Subtract", "1.25"}, {"ctrl+0", "1"},      {"ctrl+minus", "0.75"},
      {"ctrl+minus", "0.5"}, {"ctrl+minus", "0.5"},        {"ctrl+0", "1"},      {"ctrl+minus", "0.75"},
  };
  for (const auto& [keys, level] : zoom) {
    SCOPED_TRACE(keys);
    take_keyboard(h, focus);
    ASSERT_TRUE(press_keys(keys));
    EXPECT_TRUE(h.wait_js("document.querySelector('#zoom').value === " + Json(level).dump(), 5s))
        << h.eval("return document.querySelector('#zoom').value;");
    EXPECT_TRUE(h.wait_until([&] { return engine_zoom(h) == std::stod(level); }, 5s)) << engine_zoom(h);
    EXPECT_EQ(h.eval("return localStorage.getItem('pageZoom');"), level);
    if (focus == Focus::page) {
      EXPECT_EQ(keys_seen(h, current_page(h)), Json::array());
    }
  }
  take_keyboard(h, focus);
  ASSERT_TRUE(press_keys("ctrl+t"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 2; }));
  ASSERT_TRUE(load(h, h.server().url("/three"), "three - Wanderpane"));
  EXPECT_TRUE(h.wait_until([&] { return engine_zoom(h) == 0.75; }, 5s)) << engine_zoom(h);
  EXPECT_EQ(h.eval("return document.querySelector('#zoom').value;"), "0.75");
}

}  // namespace

TEST(FeaturesKeys, MovingBetweenTabsFromTheChrome) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  move_between_tabs(h, Focus::chrome);
}

TEST(FeaturesKeys, BackForwardAndZoomFromTheChrome) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  travel_and_zoom(h, Focus::chrome);
}

TEST(FeaturesKeys, MovingBetweenTabsFromAPage) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  move_between_tabs(h, Focus::page);
}

TEST(FeaturesKeys, BackForwardAndZoomFromAPage) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  travel_and_zoom(h, Focus::page);
}

// Escape in a page that loads stops the load; in a page at rest it is the page's own.
TEST(FeaturesKeys, EscapeStopsALoadingPage) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  serve_pages(h);
  serve_slow(h);
  open_tabs(h, {"one"});
  take_keyboard(h, Focus::page);
  ASSERT_TRUE(press_keys("Escape"));
  EXPECT_TRUE(h.wait_js("page-1", "window.__keys.includes('Escape')", 5s)) << keys_seen(h, "page-1");
  h.eval("page-1", "location.href = '/slow';");
  ASSERT_TRUE(h.wait_until([&] { return webkit_web_view_is_loading(h.native("page-1")); }));
  ASSERT_TRUE(h.wait_until([&] { return h.server().hits("/slow") == 1; }));
  ASSERT_TRUE(press_keys("Escape"));
  EXPECT_TRUE(h.wait_until([&] { return !webkit_web_view_is_loading(h.native("page-1")); }, 5s));
  EXPECT_TRUE(h.wait_js("document.querySelector('#status').textContent === 'Done'", 5s)) << text_of(h, "#status");
  EXPECT_EQ(h.eval("page-1", "return location.pathname;"), "/one");
  EXPECT_EQ(caption(h), "one - Wanderpane");
}

// Escape in the address field while the page loads gives the field its address back and
// leaves the load going: the key was the field's.
TEST(FeaturesKeys, EscapeInTheAddressFieldOnlyRevertsIt) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  serve_pages(h);
  serve_slow(h);
  open_tabs(h, {"one"});
  h.eval("page-1", "location.href = '/slow';");
  ASSERT_TRUE(h.wait_until([&] { return h.server().hits("/slow") == 1; }));
  ASSERT_TRUE(h.wait_js("document.querySelector('#status').textContent !== 'Done'"));
  take_keyboard(h, Focus::chrome);
  ASSERT_TRUE(press_keys("ctrl+l"));
  ASSERT_TRUE(wait_address_focused(h));
  Json shown = h.eval("return document.querySelector('#address').value;");
  ASSERT_TRUE(press_keys("x y z"));
  ASSERT_TRUE(h.wait_js("document.querySelector('#address').value === 'xyz'"));
  ASSERT_TRUE(press_keys("Escape"));
  EXPECT_TRUE(h.wait_js("document.querySelector('#address').value === " + shown.dump()));
  h.pump(300ms);
  EXPECT_TRUE(webkit_web_view_is_loading(h.native("page-1"))) << "the load was stopped";
  EXPECT_NE(text_of(h, "#status"), "Done");
}

// Escape leaves Quick Tabs and shows the current page again, at rest and while that page
// loads, which goes on loading: in the overview the key is Quick Tabs' before it is "stop".
TEST(FeaturesKeys, EscapeLeavesQuickTabs) {
  PrivateDisplay display;
  WindowManager manager;
  Harness h;
  serve_pages(h);
  serve_slow(h);
  open_tabs(h, {"one", "two"});
  for (bool loading : {false, true}) {
    SCOPED_TRACE(loading ? "while the page loads" : "at rest");
    take_keyboard(h, Focus::page);
    if (loading) {
      h.eval("page-2", "location.href = '/slow';");
      ASSERT_TRUE(h.wait_until([&] { return h.server().hits("/slow") == 1; }));
      ASSERT_TRUE(h.wait_js("!document.querySelector('#stop').disabled"));
    }
    ASSERT_TRUE(real_click(h, "#quick-tabs"));
    ASSERT_TRUE(h.wait_js("!document.querySelector('#overview').hidden"));
    ASSERT_TRUE(h.wait_until([&] { return !h.visible("page-2"); }));
    ASSERT_TRUE(press_keys("Escape"));
    EXPECT_TRUE(h.wait_js("document.querySelector('#overview').hidden", 5s));
    EXPECT_TRUE(page_placed_over_area(h, "page-2"));
    h.pump(200ms);
    EXPECT_EQ(webkit_web_view_is_loading(h.native("page-2")), loading);
    EXPECT_EQ(caption(h), "two - Wanderpane");
  }
}
