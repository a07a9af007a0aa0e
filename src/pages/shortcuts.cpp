#include "pages/shortcuts.h"

#include <gdk/gdkkeysyms.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include "pages/chrome_label.h"
#include "shell/layout.h"

namespace varnelle {
namespace {

enum Modifiers : unsigned { kNone = 0, kCtrl = 1, kShift = 2, kAlt = 4, kAnyModifiers = 8 };

// When a key is the browser's: always, or only while the page loads (Escape, which is the
// page's own otherwise, and the engine's while a page holds the window's full screen).
enum class When { always, loading };

// One row per key: its name as the chrome's keydown gives it (lower case), the modifiers held
// exactly (or any), the shortcut identifier, and whether the chrome needs the keyboard to act.
struct Shortcut {
  std::string_view key;
  unsigned modifiers;
  std::string_view id;
  bool needs_keyboard;
  When when;
};

// kShortcuts, made at build time from the one declaration that the chrome reads too.
#include "keys_table.inc"

// The names the engine gives keys that write no character, where they are not GDK's own.
// Keypad keys without Num Lock, and Shift+Tab (GDK's "left tab"), share their main key's name.
constexpr std::pair<unsigned, std::string_view> kNamedKeys[] = {
    {GDK_KEY_Tab, "tab"},         {GDK_KEY_ISO_Left_Tab, "tab"},     {GDK_KEY_KP_Tab, "tab"},
    {GDK_KEY_Page_Up, "pageup"},  {GDK_KEY_KP_Page_Up, "pageup"},    {GDK_KEY_Page_Down, "pagedown"},
    {GDK_KEY_KP_Page_Down, "pagedown"},
    {GDK_KEY_Left, "arrowleft"},  {GDK_KEY_KP_Left, "arrowleft"},    {GDK_KEY_Right, "arrowright"},
    {GDK_KEY_KP_Right, "arrowright"},
    {GDK_KEY_Up, "arrowup"},      {GDK_KEY_KP_Up, "arrowup"},        {GDK_KEY_Down, "arrowdown"},
    {GDK_KEY_KP_Down, "arrowdown"},
    {GDK_KEY_Home, "home"},       {GDK_KEY_KP_Home, "home"},         {GDK_KEY_End, "end"},
    {GDK_KEY_KP_End, "end"},
    {GDK_KEY_Insert, "insert"},   {GDK_KEY_KP_Insert, "insert"},     {GDK_KEY_Delete, "delete"},
    {GDK_KEY_KP_Delete, "delete"},
    {GDK_KEY_Escape, "escape"},   {GDK_KEY_BackSpace, "backspace"},  {GDK_KEY_Return, "enter"},
    {GDK_KEY_KP_Enter, "enter"},
};
constexpr unsigned kFunctionKeys = 12;  // F1 to F12, named "f1" to "f12"

constexpr bool is_function_key(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'f') return false;
  unsigned number = 0;
  for (char digit : key.substr(1)) {
    if (digit < '0' || digit > '9') return false;
    number = number * 10 + static_cast<unsigned>(digit - '0');
  }
  return key[1] != '0' && number >= 1 && number <= kFunctionKeys;
}

// Whether a key press can ever give this name: one printable character, or a named key.
constexpr bool nameable(std::string_view key) {
  if (key.size() == 1) return key[0] > ' ' && key[0] < 0x7f;
  if (is_function_key(key)) return true;
  return std::any_of(std::begin(kNamedKeys), std::end(kNamedKeys),
                     [&](const auto& named) { return named.second == key; });
}

static_assert(std::all_of(kShortcuts.begin(), kShortcuts.end(), [](const Shortcut& s) { return nameable(s.key); }),
              "ui/src/keys.json declares a key that no key press names here: add it to kNamedKeys");

unsigned modifiers_of(const shell::KeyPress& key) {
  return (key.ctrl ? kCtrl : kNone) | (key.shift ? kShift : kNone) | (key.alt ? kAlt : kNone);
}

const Shortcut* shortcut_row(const shell::KeyPress& key) {
  std::string name = key_name(key.keyval);
  if (name.empty()) return nullptr;
  auto found = std::find_if(kShortcuts.begin(), kShortcuts.end(), [&](const Shortcut& s) {
    return s.key == name && (s.modifiers == kAnyModifiers || s.modifiers == modifiers_of(key));
  });
  return found == kShortcuts.end() ? nullptr : &*found;
}

// A shortcut's keys are declared together, so its first row speaks for all of them.
const Shortcut* declared(std::string_view id) {
  auto found = std::find_if(kShortcuts.begin(), kShortcuts.end(), [&](const Shortcut& s) { return s.id == id; });
  return found == kShortcuts.end() ? nullptr : &*found;
}

bool applies(const Shortcut& shortcut, shell::WebView& view) {
  if (shortcut.when == When::always) return true;
  WebKitWebView* native = view.native();
  return native && webkit_web_view_is_loading(native) && !shell::covers_overlay(GTK_WIDGET(native));
}

}  // namespace

std::string key_name(unsigned keyval) {
  for (const auto& [named, name] : kNamedKeys)
    if (named == keyval) return std::string(name);
  if (keyval >= GDK_KEY_F1 && keyval < GDK_KEY_F1 + kFunctionKeys) return "f" + std::to_string(keyval - GDK_KEY_F1 + 1);
  gunichar character = gdk_keyval_to_unicode(keyval);
  if (character == 0 || !g_unichar_isprint(character)) return "";
  char text[8] = {};
  g_unichar_to_utf8(g_unichar_tolower(character), text);
  return text;
}

std::optional<std::string_view> shortcut_for_key(const shell::KeyPress& key) {
  const Shortcut* row = shortcut_row(key);
  if (!row) return std::nullopt;
  return row->id;
}

bool relay_shortcut_id(shell::App& app, std::string_view id) {
  const Shortcut* shortcut = declared(id);
  if (!shortcut) return false;
  // While a page view has the keyboard the chrome document gets no keys of its own.
  if (shortcut->needs_keyboard) {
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
  auto id = shortcut_for_key(key);
  return id && applies(*declared(*id), view) && relay_shortcut_id(app, *id);
}

}  // namespace varnelle
