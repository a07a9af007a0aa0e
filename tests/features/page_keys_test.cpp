// The browser's keys while a page view has the keyboard, with real clicks and real key
// presses on a display of the test's own.
#include "app/config.h"
#include "pages/chrome_label.h"
#include "real_input.h"

using namespace features;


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
  // The editor of what was added takes the keyboard from the page; Escape closes it.
  EXPECT_TRUE(h.wait_until([&] { return has_focus(h, "shell"); }));
  EXPECT_TRUE(h.wait_js("document.activeElement === document.querySelector('#favorite-name')"));
  ASSERT_TRUE(press(h, "Escape"));
  ASSERT_TRUE(h.wait_js("document.querySelector('#favorite-editor').hidden"));
  ASSERT_TRUE(click_into_page(h));
  ASSERT_TRUE(settle_keys(h));
  EXPECT_EQ(page_keys(h), Json({"x"}));

  ASSERT_TRUE(click_into_page(h));
  ASSERT_TRUE(press(h, "ctrl+l"));
  EXPECT_TRUE(wait_address_focused(h));
  // The whole address is selected: what is typed next replaces it.
  ASSERT_TRUE(press(h, "z"));
  EXPECT_TRUE(h.wait_js("document.querySelector('#address').value === 'z'"))
      << h.eval("return document.querySelector('#address').value;");

  ASSERT_TRUE(click_into_page(h));
  ASSERT_TRUE(press(h, "ctrl+t"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 2; }));
  EXPECT_TRUE(wait_address_focused(h));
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
      {"Down", "ArrowDown"}, {"ctrl+alt+t", "t"}, {"ctrl+shift+l", "L"}, {"ctrl+shift+w", "W"}, {"alt+g", "g"},
      {"F7", "F7"},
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


// A page view that goes away with the keyboard leaves it to the chrome: a second Ctrl+W
// closes the next tab too, and Ctrl+Shift+T's new page does not swallow the next key.
TEST(FeaturesPageKeys, KeysGoOnWorkingWhenThePageWithTheKeyboardGoes) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  Harness h;
  serve_keepers(h);
  ASSERT_TRUE(load(h, h.server().url("/one"), "one - Wanderpane"));
  for (const char* name : {"two", "three"}) {
    ASSERT_TRUE(new_tab(h));
    ASSERT_TRUE(load(h, h.server().url(std::string("/") + name), std::string(name) + " - Wanderpane"));
  }
  ASSERT_TRUE(click_into_page(h));
  ASSERT_TRUE(press(h, "ctrl+w"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 2; }));
  ASSERT_TRUE(press(h, "ctrl+w"));
  EXPECT_TRUE(h.wait_until([&] { return tab_count(h) == 1; }));

  ASSERT_TRUE(click_into_page(h));
  ASSERT_TRUE(press(h, "ctrl+shift+t"));
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 2; }));
  ASSERT_TRUE(press(h, "ctrl+shift+t"));
  EXPECT_TRUE(h.wait_until([&] { return tab_labels(h) == Json({"one", "two", "three"}); })) << tab_labels(h);
}

// Ctrl+J from a page opens the downloads panel with the keyboard in it, as from the chrome:
// Escape closes it again, and the page never sees either key.
TEST(FeaturesPageKeys, DownloadsPanelOpensFromThePage) {
  REQUIRE_XDOTOOL();
  PrivateDisplay display;
  Harness h;
  serve_keepers(h);
  ASSERT_TRUE(load(h, h.server().url("/one"), "one - Wanderpane"));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(click_into_page(h));
    ASSERT_TRUE(press(h, "ctrl+j"));
    EXPECT_TRUE(h.wait_js("!document.querySelector('#downloads-panel').hidden"));
    EXPECT_TRUE(h.wait_until([&] { return has_focus(h, varnelle::kChromeLabel); }));
    EXPECT_TRUE(h.wait_js("document.activeElement === document.querySelector('#downloads-heading')"));
    ASSERT_TRUE(press(h, "Escape"));
    EXPECT_TRUE(h.wait_js("document.querySelector('#downloads-panel').hidden"));
  }
  ASSERT_TRUE(click_into_page(h));
  ASSERT_TRUE(settle_keys(h));
  EXPECT_EQ(page_keys(h), Json({"x"}));
}
