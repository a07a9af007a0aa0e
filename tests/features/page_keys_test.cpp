// The browser's keys while a page view has the keyboard, with real clicks and real key
// presses on a display of the test's own.
#include "features_support.h"

#include <functional>

using namespace features;

namespace {

bool have_xdotool() {
  gchar* path = g_find_program_in_path("xdotool");
  g_free(path);
  return path != nullptr;
}

#define REQUIRE_XDOTOOL() \
  if (!have_xdotool()) GTEST_SKIP() << "needs xdotool"

// A page that records every key it is given (modifier keys aside) and cancels them all, as
// a hostile page would to keep the browser's keys.
std::string keeper_page(const std::string& title) {
  return testing_support::page(
      title,
      "<script>window.__keys = []; addEventListener('keydown', (e) => {"
      " if (!['Control', 'Shift', 'Alt', 'Meta'].includes(e.key)) window.__keys.push(e.key);"
      " e.preventDefault(); e.stopImmediatePropagation(); }, true);</script><p>Keys go here.</p>");
}

void serve_keepers(Harness& h) {
  h.server().route("/", [](const std::string& path, const std::string&) {
    return testing_support::Response{200, "text/html", keeper_page(path.substr(1))};
  });
}

bool has_focus(Harness& h, const std::string& label) {
  WebKitWebView* view = h.native(label);
  return view && gtk_widget_is_focus(GTK_WIDGET(view));
}

std::string current_page(Harness& h) {
  return "page-" + std::to_string(h.eval("return Number(document.querySelector('#tabs .tab.active').dataset.id);").get<int>());
}

// A real click into the middle of the current tab's page view; answers once it has the keyboard.
::testing::AssertionResult click_into_page(Harness& h) {
  std::string label = current_page(h);
  if (!h.wait_until([&] { return h.visible(label); })) return ::testing::AssertionFailure() << label << " is not shown";
  GtkAllocation a = h.allocation(label);
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(h.window()), &x, &y);
  std::string point = std::to_string(x + a.x + a.width / 2) + " " + std::to_string(y + a.y + a.height / 2);
  if (!xdotool("mousemove " + point + " click 1")) return ::testing::AssertionFailure() << "xdotool failed";
  if (!h.wait_until([&] { return has_focus(h, label); }, 5s))
    return ::testing::AssertionFailure() << label << " did not take the keyboard";
  return ::testing::AssertionSuccess();
}

bool press(Harness& h, const std::string& keys) {
  bool sent = xdotool("key " + keys);
  h.pump(20ms);
  return sent;
}

// Keys pressed since the page loaded, as the page saw them.
Json page_keys(Harness& h) { return h.eval(current_page(h), "return window.__keys;"); }

// Presses a key that goes to the page and waits for it: every key pressed before it has
// then been dealt with.
::testing::AssertionResult settle_keys(Harness& h) {
  if (!press(h, "x")) return ::testing::AssertionFailure() << "xdotool failed";
  if (!h.wait_js(current_page(h), "window.__keys.at(-1) === 'x'", 5s))
    return ::testing::AssertionFailure() << "the page never got the key";
  return ::testing::AssertionSuccess();
}

bool address_focused(Harness& h) {
  return has_focus(h, "shell") &&
         h.eval("return document.activeElement === document.querySelector('#address');") == Json(true);
}

}  // namespace

// Each browser key acts from inside the page, which never sees it even though it cancels
// every key it gets.
TEST(FeaturesPageKeys, BrowserKeysActFromThePage) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  Harness h;
  serve_keepers(h);
  ASSERT_TRUE(load(h, h.server().url("/one"), "one - Wanderpane"));

  for (const char* keys : {"F5", "ctrl+r", "shift+F5", "ctrl+F5", "alt+F5"}) {
    SCOPED_TRACE(keys);
    ASSERT_TRUE(click_into_page(h));
    int hits = h.server().hits("/one");
    ASSERT_TRUE(press(h, keys));
    EXPECT_TRUE(h.wait_until([&] { return h.server().hits("/one") == hits + 1; }));
    ASSERT_TRUE(h.wait_js("document.querySelector('#status').textContent === 'Done'"));
    ASSERT_TRUE(h.wait_js("page-1", "Array.isArray(window.__keys)"));
  }

  ASSERT_TRUE(click_into_page(h));
  ASSERT_TRUE(press(h, "ctrl+d"));
  EXPECT_TRUE(h.wait_js("document.querySelector('#status').textContent === 'Added to Favorites'"));
  ASSERT_TRUE(settle_keys(h));
  EXPECT_EQ(page_keys(h), Json({"x"}));

  ASSERT_TRUE(click_into_page(h));
  ASSERT_TRUE(press(h, "ctrl+l"));
  EXPECT_TRUE(h.wait_until([&] { return address_focused(h); }));
  EXPECT_EQ(h.eval("const f = document.querySelector('#address'); return [f.selectionStart, f.selectionEnd === f.value.length];"),
            Json({0, true}));

  ASSERT_TRUE(click_into_page(h));
  ASSERT_TRUE(press(h, "ctrl+t"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 2; }));
  EXPECT_TRUE(h.wait_until([&] { return address_focused(h); }));
  ASSERT_TRUE(load(h, h.server().url("/two"), "two - Wanderpane"));

  ASSERT_TRUE(click_into_page(h));
  ASSERT_TRUE(press(h, "ctrl+w"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 1; }));
  EXPECT_EQ(tab_labels(h), Json({"one"}));

  ASSERT_TRUE(click_into_page(h));
  ASSERT_TRUE(press(h, "ctrl+shift+t"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 2; }));
  EXPECT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'two - Wanderpane'"));
  EXPECT_EQ(tab_labels(h), Json({"one", "two"}));
}

// Every other key goes to the page as before, and the chrome does nothing with it.
TEST(FeaturesPageKeys, OtherKeysReachThePage) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  Harness h;
  serve_keepers(h);
  ASSERT_TRUE(load(h, h.server().url("/one"), "one - Wanderpane"));
  ASSERT_TRUE(click_into_page(h));
  struct Row {
    const char* keys;
    const char* seen;
  };
  const std::vector<Row> rows = {
      {"a", "a"},           {"T", "T"},           {"ctrl+c", "c"},      {"ctrl+v", "v"},     {"ctrl+x", "x"},
      {"ctrl+a", "a"},      {"ctrl+z", "z"},      {"Escape", "Escape"}, {"Tab", "Tab"},    {"Left", "ArrowLeft"},
      {"Down", "ArrowDown"}, {"ctrl+alt+t", "t"}, {"ctrl+shift+l", "L"}, {"ctrl+shift+w", "W"}, {"alt+t", "t"},
      {"F6", "F6"},
  };
  Json expected = Json::array();
  for (const auto& row : rows) {
    ASSERT_TRUE(press(h, row.keys));
    expected.push_back(row.seen);
  }
  ASSERT_TRUE(settle_keys(h));
  expected.push_back("x");
  EXPECT_EQ(page_keys(h), expected);
  EXPECT_EQ(tab_count(h), 1);
  EXPECT_TRUE(has_focus(h, "page-1"));
  EXPECT_EQ(text_of(h, "#status"), "Done");
  EXPECT_EQ(h.server().hits("/one"), 1);
}

