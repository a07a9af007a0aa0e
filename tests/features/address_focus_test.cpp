// The address field while the user types: it follows the page once the page has the keyboard,
// keeps what the user typed across tab switches, and loads on one Enter. Real clicks and real
// key presses on a display of the test's own.
#include "real_input.h"

using namespace features;

namespace {

std::string field_value(Harness& h) { return h.eval("return document.querySelector('#address').value;").get<std::string>(); }

bool wait_field(Harness& h, const std::string& value) {
  return h.wait_js("document.querySelector('#address').value === " + Json(value).dump());
}

// A real click into the address field, then the whole text selected by the keyboard.
::testing::AssertionResult click_address(Harness& h) {
  if (!real_click(h, "#address")) return ::testing::AssertionFailure() << "xdotool failed";
  if (!h.wait_until([&] { return has_focus(h, "shell"); }) ||
      !h.wait_js("document.hasFocus() && document.activeElement === document.querySelector('#address')"))
    return ::testing::AssertionFailure() << "the address field did not take the keyboard";
  return ::testing::AssertionSuccess();
}

bool type(const std::string& text) { return xdotool("type --delay 5 " + Json(text).dump()); }

// Renames a tab's page from inside it and waits until the tab strip shows the new name: every
// refresh that a page event brings has then run.
::testing::AssertionResult rename_page(Harness& h, int id, const std::string& title) {
  h.eval("page-" + std::to_string(id), "document.title = " + Json(title).dump() + ";");
  if (!h.wait_js("[...document.querySelectorAll('#tabs .tab-select span')].some(s => s.textContent === " +
                 Json(title).dump() + ")"))
    return ::testing::AssertionFailure() << "the tab strip never showed " << title;
  return ::testing::AssertionSuccess();
}

// Whether the engine shows its list of suggestions under the address field: a popup window
// of this process.
bool suggestions_shown() {
  GList* windows = gtk_window_list_toplevels();
  bool shown = false;
  for (GList* node = windows; node; node = node->next) {
    auto* window = GTK_WINDOW(node->data);
    shown = shown || (gtk_window_get_window_type(window) == GTK_WINDOW_POPUP &&
                      gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_COMBO &&
                      gtk_widget_get_mapped(GTK_WIDGET(window)));
  }
  g_list_free(windows);
  return shown;
}

}  // namespace

// Typing in the field, then a click into the page and a link followed there: the field shows
// the new page's address, and goes on following the page.
TEST(FeaturesAddressFocus, FollowsThePageOnceThePageHasTheKeyboard) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  Harness h;
  serve_keepers(h);
  ASSERT_TRUE(load(h, h.server().url("/one"), "one - Wanderpane"));
  ASSERT_TRUE(click_address(h));
  ASSERT_TRUE(press(h, "ctrl+a"));
  ASSERT_TRUE(type("half-typed"));
  ASSERT_TRUE(wait_field(h, "half-typed"));

  h.record_events();
  ASSERT_TRUE(click_into_page(h, "next"));
  EXPECT_TRUE(h.wait_until([&] { return h.events("browser:focus") == Json::array({1}); })) << h.events("browser:focus");
  ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'next - Wanderpane'"));
  EXPECT_TRUE(wait_field(h, h.server().url("/next"))) << field_value(h);

  h.eval("page-1", "location = '/third';");
  ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'third - Wanderpane'"));
  EXPECT_TRUE(wait_field(h, h.server().url("/third"))) << field_value(h);
}

// What is typed right after Ctrl+T, or after Ctrl+W closed a tab, stays while other pages
// report titles and the current one changes its own.
TEST(FeaturesAddressFocus, TypingAcrossTabSwitchesStays) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  Harness h;
  serve_keepers(h);
  ASSERT_TRUE(load(h, h.server().url("/one"), "one - Wanderpane"));
  ASSERT_TRUE(click_address(h));
  ASSERT_TRUE(xdotool("key ctrl+t type --delay 5 typed-at-once"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 2; }));
  ASSERT_TRUE(wait_field(h, "typed-at-once")) << field_value(h);
  ASSERT_TRUE(rename_page(h, 1, "renamed in the background"));
  EXPECT_EQ(field_value(h), "typed-at-once");
  // A page's new window opens a tab of its own accord.
  ASSERT_TRUE(h.app().emit("shell", "browser:open", Json(h.server().url("/opened")).dump()));
  ASSERT_TRUE(h.wait_until([&] { return tab_labels(h).back() == "opened"; }));
  EXPECT_EQ(field_value(h), "typed-at-once");
  ASSERT_TRUE(h.wait_js("document.activeElement === document.querySelector('#address')"));

  // The first tab, then Ctrl+W there: the page that opened becomes the current tab.
  click(h, "#tabs [data-tab='1']");
  click(h, "#tabs .tab[data-id='2'] .tab-close");
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 2; }));
  ASSERT_TRUE(click_address(h));
  ASSERT_TRUE(xdotool("key ctrl+a ctrl+w type --delay 5 after-closing"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 1; }));
  ASSERT_TRUE(wait_field(h, "after-closing")) << field_value(h);
  ASSERT_TRUE(rename_page(h, 3, "renamed while current"));
  EXPECT_EQ(field_value(h), "after-closing");

  // Escape gives the current address back, and the field follows the tab again.
  ASSERT_TRUE(press(h, "Escape"));
  ASSERT_TRUE(wait_field(h, h.server().url("/opened")));
}

// An address already in the history loads on the first Enter, while the field's list of
// suggestions shows it; the arrow keys put a suggestion in the field for Enter to load.
TEST(FeaturesAddressFocus, OneEnterLoadsWhatTheFieldShows) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  Harness h;
  serve_keepers(h);
  ASSERT_TRUE(load(h, h.server().url("/one"), "one - Wanderpane"));
  ASSERT_TRUE(load(h, h.server().url("/onetwo"), "onetwo - Wanderpane"));
  ASSERT_TRUE(load(h, h.server().url("/three"), "three - Wanderpane"));

  ASSERT_TRUE(click_address(h));
  ASSERT_TRUE(press(h, "ctrl+a"));
  ASSERT_TRUE(type(h.server().url("/one")));
  ASSERT_TRUE(wait_field(h, h.server().url("/one")));
  ASSERT_TRUE(h.wait_until(suggestions_shown));
  ASSERT_TRUE(press(h, "Return"));
  EXPECT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'one - Wanderpane'"));

  // Newest first among the addresses that begin with the text; past the last one the typed
  // text comes back.
  ASSERT_TRUE(click_address(h));
  ASSERT_TRUE(press(h, "ctrl+a"));
  std::string typed = h.server().url("/on");
  ASSERT_TRUE(type(typed));
  ASSERT_TRUE(wait_field(h, typed));
  const std::vector<std::pair<const char*, std::string>> steps = {
      {"Down", h.server().url("/one")},  {"Down", h.server().url("/onetwo")}, {"Down", typed},
      {"Up", h.server().url("/onetwo")}, {"Up", h.server().url("/one")},      {"Down", h.server().url("/onetwo")},
  };
  for (const auto& [key, shown] : steps) {
    ASSERT_TRUE(press(h, key));
    EXPECT_TRUE(wait_field(h, shown)) << key << " gave " << field_value(h);
  }
  ASSERT_TRUE(press(h, "Return"));
  EXPECT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'onetwo - Wanderpane'"));
}
