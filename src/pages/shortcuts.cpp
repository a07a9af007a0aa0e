#include "pages/shortcuts.h"

#include <gdk/gdkkeysyms.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>

#include "pages/chrome_label.h"
#include "shell/layout.h"

namespace varnelle {
namespace {

enum Modifiers : unsigned { kNone = 0, kCtrl = 1, kShift = 2, kAlt = 4, kAnyModifiers = 8 };

// When a key is the browser's: always, or only while the page loads (Escape, which is the
// page's own otherwise, and the engine's while a page holds the window's full screen).
enum class When { always, loading };

// One row per key: the key value (lower case), the modifiers held exactly (or any), the
// shortcut identifier, and whether the chrome needs the keyboard to act on it. A new key is
// one more row; the chrome's dispatcher gives an identifier its action.
struct Shortcut {
  unsigned keyval;
  unsigned modifiers;
  std::string_view id;
  bool needs_keyboard;
  When when = When::always;
};

constexpr std::array kShortcuts{
    Shortcut{GDK_KEY_F5, kAnyModifiers, "reload", false},
    Shortcut{GDK_KEY_r, kCtrl, "reload", false},
    Shortcut{GDK_KEY_t, kCtrl, "new-tab", true},
    Shortcut{GDK_KEY_w, kCtrl, "close-tab", false},
    Shortcut{GDK_KEY_l, kCtrl, "address", true},
    Shortcut{GDK_KEY_d, kCtrl, "bookmark", false},
    Shortcut{GDK_KEY_t, kCtrl | kShift, "reopen", false},
    Shortcut{GDK_KEY_f, kCtrl, "find", true},
    Shortcut{GDK_KEY_F3, kNone, "find-next", true},
    Shortcut{GDK_KEY_F3, kShift, "find-previous", true},
    Shortcut{GDK_KEY_Tab, kCtrl, "next-tab", false},
    Shortcut{GDK_KEY_Page_Down, kCtrl, "next-tab", false},
    Shortcut{GDK_KEY_ISO_Left_Tab, kCtrl | kShift, "previous-tab", false},
    Shortcut{GDK_KEY_Tab, kCtrl | kShift, "previous-tab", false},
    Shortcut{GDK_KEY_Page_Up, kCtrl, "previous-tab", false},
    Shortcut{GDK_KEY_1, kCtrl, "tab-1", false},
    Shortcut{GDK_KEY_2, kCtrl, "tab-2", false},
    Shortcut{GDK_KEY_3, kCtrl, "tab-3", false},
    Shortcut{GDK_KEY_4, kCtrl, "tab-4", false},
    Shortcut{GDK_KEY_5, kCtrl, "tab-5", false},
    Shortcut{GDK_KEY_6, kCtrl, "tab-6", false},
    Shortcut{GDK_KEY_7, kCtrl, "tab-7", false},
    Shortcut{GDK_KEY_8, kCtrl, "tab-8", false},
    Shortcut{GDK_KEY_9, kCtrl, "last-tab", false},
    Shortcut{GDK_KEY_KP_1, kCtrl, "tab-1", false},
    Shortcut{GDK_KEY_KP_2, kCtrl, "tab-2", false},
    Shortcut{GDK_KEY_KP_3, kCtrl, "tab-3", false},
    Shortcut{GDK_KEY_KP_4, kCtrl, "tab-4", false},
    Shortcut{GDK_KEY_KP_5, kCtrl, "tab-5", false},
    Shortcut{GDK_KEY_KP_6, kCtrl, "tab-6", false},
    Shortcut{GDK_KEY_KP_7, kCtrl, "tab-7", false},
    Shortcut{GDK_KEY_KP_8, kCtrl, "tab-8", false},
    Shortcut{GDK_KEY_KP_9, kCtrl, "last-tab", false},
    Shortcut{GDK_KEY_Left, kAlt, "back", false},
    Shortcut{GDK_KEY_Right, kAlt, "forward", false},
    Shortcut{GDK_KEY_plus, kCtrl | kShift, "zoom-in", false},
    Shortcut{GDK_KEY_plus, kCtrl, "zoom-in", false},
    Shortcut{GDK_KEY_equal, kCtrl, "zoom-in", false},
    Shortcut{GDK_KEY_KP_Add, kCtrl, "zoom-in", false},
    Shortcut{GDK_KEY_minus, kCtrl, "zoom-out", false},
    Shortcut{GDK_KEY_KP_Subtract, kCtrl, "zoom-out", false},
    Shortcut{GDK_KEY_0, kCtrl, "zoom-reset", false},
    Shortcut{GDK_KEY_KP_0, kCtrl, "zoom-reset", false},
    Shortcut{GDK_KEY_F11, kAnyModifiers, "full-screen", false},
    Shortcut{GDK_KEY_Escape, kNone, "stop", false, When::loading},
};

unsigned modifiers_of(const shell::KeyPress& key) {
  return (key.ctrl ? kCtrl : kNone) | (key.shift ? kShift : kNone) | (key.alt ? kAlt : kNone);
}

bool matches(const Shortcut& shortcut, const shell::KeyPress& key) {
  if (shortcut.keyval != key.keyval) return false;
  return shortcut.modifiers == kAnyModifiers || shortcut.modifiers == modifiers_of(key);
}

bool applies(const Shortcut& shortcut, shell::WebView& view) {
  if (shortcut.when == When::always) return true;
  WebKitWebView* native = view.native();
  return native && webkit_web_view_is_loading(native) && !shell::covers_overlay(GTK_WIDGET(native));
}

}  // namespace

std::optional<std::string_view> shortcut_for_key(const shell::KeyPress& key) {
  auto found = std::find_if(kShortcuts.begin(), kShortcuts.end(), [&](const Shortcut& s) { return matches(s, key); });
  if (found == kShortcuts.end()) return std::nullopt;
  return found->id;
}

bool relay_shortcut_id(shell::App& app, std::string_view id) {
  auto found = std::find_if(kShortcuts.begin(), kShortcuts.end(), [&](const Shortcut& s) { return s.id == id; });
  if (found == kShortcuts.end()) return false;
  // While a page view has the keyboard the chrome document gets no keys of its own.
  if (found->needs_keyboard) {
    if (auto chrome = app.find(kChromeLabel)) {
      auto focused = chrome->focus();
      (void)focused;  // a focus that cannot be queued is dropped; the event still goes
    }
  }
  auto sent = app.emit(kChromeLabel, "browser:shortcut", nlohmann::json(std::string(id)).dump());
  (void)sent;
  return true;
}

bool relay_key(shell::App& app, shell::WebView& view, const shell::KeyPress& key) {
  auto found = std::find_if(kShortcuts.begin(), kShortcuts.end(), [&](const Shortcut& s) { return matches(s, key); });
  return found != kShortcuts.end() && applies(*found, view) && relay_shortcut_id(app, found->id);
}

}  // namespace varnelle
