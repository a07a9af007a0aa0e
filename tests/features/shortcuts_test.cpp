// The chrome's keyboard shortcuts and the shortcut ids the native side relays.
#include "features_support.h"

#include "app/lifetime.h"

using namespace features;

namespace {

struct Key {
  std::string key;
  bool ctrl = false, shift = false, alt = false;
};

// Dispatches a key press to the chrome document; answers whether the chrome took it.
bool press(Harness& h, const Key& k) {
  Json taken = h.eval("return !document.body.dispatchEvent(new KeyboardEvent('keydown', {key: " + Json(k.key).dump() +
                      ", ctrlKey: " + (k.ctrl ? "true" : "false") + ", shiftKey: " + (k.shift ? "true" : "false") +
                      ", altKey: " + (k.alt ? "true" : "false") + ", bubbles: true, cancelable: true}));");
  return taken.is_boolean() && taken.get<bool>();
}

std::string describe(const Key& k) {
  return std::string(k.ctrl ? "Ctrl+" : "") + (k.alt ? "Alt+" : "") + (k.shift ? "Shift+" : "") + k.key;
}

}  // namespace

// Which combinations the chrome takes: Ctrl without Alt; with Shift only T; F5 always.
TEST(FeaturesShortcuts, KeyTable) {
  PrivateDisplay display;
  Harness h;
  struct Row {
    Key key;
    bool taken;
  };
  const std::vector<Row> rows = {
      {{"F5"}, true},
      {{"F5", true}, true},
      {{"F5", false, true}, true},
      {{"F5", false, false, true}, true},
      {{"l", true}, true},
      {{"L", true}, true},
      {{"d", true}, true},
      {{"j", true}, true},
      {{"j", true, true}, false},
      {{"j", true, false, true}, false},
      {{"l", true, true}, false},
      {{"d", true, true}, false},
      {{"t", true, false, true}, false},
      {{"t", true, true, true}, false},
      {{"t"}, false},
      {{"x", true}, false},
      {{"F6", true}, false},
  };
  for (const auto& row : rows) EXPECT_EQ(press(h, row.key), row.taken) << describe(row.key);
  EXPECT_EQ(tab_count(h), 1);
}

// Each shortcut does what its id says.
TEST(FeaturesShortcuts, Effects) {
  PrivateDisplay display;
  Harness h;
  serve_pages(h);
  ASSERT_TRUE(load(h, h.server().url("/one"), "one - Wanderpane"));

  // Reload: Ctrl+R and F5 with or without modifiers reach the page.
  int hits = h.server().hits("/one");
  for (const Key& k : {Key{"r", true}, Key{"F5"}, Key{"F5", true}, Key{"F5", false, true}}) {
    ASSERT_TRUE(press(h, k)) << describe(k);
    ++hits;
    EXPECT_TRUE(h.wait_until([&] { return h.server().hits("/one") == hits; })) << describe(k);
    ASSERT_TRUE(h.wait_js("document.querySelector('#status').textContent === 'Done'"));
  }

  // Address: focus and select the whole text.
  h.eval("document.querySelector('#reload').focus();");
  press(h, {"l", true});
  EXPECT_EQ(h.eval("const f = document.querySelector('#address'); return [document.activeElement === f, "
                   "f.selectionStart, f.selectionEnd === f.value.length && f.value.length > 0];"),
            Json({true, 0, true}));

  // Ctrl+Shift+L and Ctrl+Alt+T leave everything as it was.
  h.eval("document.querySelector('#reload').focus();");
  EXPECT_FALSE(press(h, {"L", true, true}));
  EXPECT_FALSE(press(h, {"t", true, false, true}));
  h.pump(200ms);
  EXPECT_EQ(h.eval("return document.activeElement.id;"), "reload");
  EXPECT_EQ(tab_count(h), 1);

  // Bookmark.
  press(h, {"d", true});
  EXPECT_EQ(text_of(h, "#status"), "Added to Favorites");

  // New tab with the address field focused, close it, reopen the closed page.
  press(h, {"t", true});
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 2; }));
  EXPECT_TRUE(h.wait_js("document.activeElement === document.querySelector('#address')"));
  EXPECT_EQ(caption(h), "Wanderpane");
  ASSERT_TRUE(load(h, h.server().url("/two"), "two - Wanderpane"));
  press(h, {"w", true});
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 1; }));
  EXPECT_EQ(tab_labels(h), Json({"one"}));
  press(h, {"T", true, true});
  ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === 'two - Wanderpane'"));
  EXPECT_EQ(tab_labels(h), Json({"one", "two"}));
}

// Ids relayed by the native side as browser:shortcut reach the same dispatcher; the
// shell's own menu item ids are not shortcuts.
TEST(FeaturesShortcuts, RelayedIds) {
  PrivateDisplay display;
  Harness h;
  // The shell counts a subscription before the chrome's script has stored its listener;
  // one round trip later the listener is in place.
  h.pump(100ms);
  h.eval("return null;");
  varnelle::relay_shortcut(h.app(), "shell-menu-1-0");
  varnelle::relay_shortcut(h.app(), "new-tab");
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 2; }));
  EXPECT_TRUE(h.wait_js("document.activeElement === document.querySelector('#address')"));
  h.eval("document.querySelector('#reload').blur(); document.querySelector('#address').blur();");
  varnelle::relay_shortcut(h.app(), "address");
  EXPECT_TRUE(h.wait_js("document.activeElement === document.querySelector('#address')"));
  varnelle::relay_shortcut(h.app(), "close-tab");
  ASSERT_TRUE(h.wait_until([&] { return tab_count(h) == 1; }));
  h.pump(200ms);
  EXPECT_EQ(tab_count(h), 1);
}
