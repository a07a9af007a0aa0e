#include "pages/shortcuts.h"

#include <gdk/gdkkeysyms.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace varnelle {
namespace {

constexpr const char* kChrome = "shell";

enum Modifiers : unsigned { kNone = 0, kCtrl = 1, kShift = 2, kAlt = 4, kAnyModifiers = 8 };

// One row per key: the key value (lower case), the modifiers held exactly (or any), the
// shortcut identifier, and whether the chrome needs the keyboard to act on it. A new key is
// one more row; the chrome's dispatcher gives an identifier its action.
struct Shortcut {
  unsigned keyval;
  unsigned modifiers;
  std::string_view id;
  bool needs_keyboard;
};

constexpr std::array kShortcuts{
    Shortcut{GDK_KEY_F5, kAnyModifiers, "reload", false},
    Shortcut{GDK_KEY_r, kCtrl, "reload", false},
    Shortcut{GDK_KEY_t, kCtrl, "new-tab", true},
    Shortcut{GDK_KEY_w, kCtrl, "close-tab", false},
    Shortcut{GDK_KEY_l, kCtrl, "address", true},
    Shortcut{GDK_KEY_d, kCtrl, "bookmark", false},
    Shortcut{GDK_KEY_t, kCtrl | kShift, "reopen", false},
};

unsigned modifiers_of(const shell::KeyPress& key) {
  return (key.ctrl ? kCtrl : kNone) | (key.shift ? kShift : kNone) | (key.alt ? kAlt : kNone);
}

bool matches(const Shortcut& shortcut, const shell::KeyPress& key) {
  if (shortcut.keyval != key.keyval) return false;
  return shortcut.modifiers == kAnyModifiers || shortcut.modifiers == modifiers_of(key);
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
    if (auto chrome = app.find(kChrome)) {
      auto focused = chrome->focus();
      (void)focused;  // a focus that cannot be queued is dropped; the event still goes
    }
  }
  auto sent = app.emit(kChrome, "browser:shortcut", nlohmann::json(std::string(id)).dump());
  (void)sent;
  return true;
}

bool relay_key(shell::App& app, const shell::KeyPress& key) {
  auto id = shortcut_for_key(key);
  return id && relay_shortcut_id(app, *id);
}

}  // namespace varnelle
