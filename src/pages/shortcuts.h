// The browser's shortcuts as the native side relays them to the chrome: from the shell's menu
// activations by identifier, and from the keys pressed while a page view has the keyboard. The
// keys are those of ui/src/keys.json, the declaration that the chrome reads too.
// They live with the page views because the key hook of every page view needs them, and the
// page layer may not reach up into the app layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace varnelle {

// A key's name as the chrome's keydown gives it, in lower case: the character it writes ("t",
// "+", the keypad's "1"), or its name ("tab", "arrowleft", "f5"); "" for a key of neither kind.
// The declared keys are matched by it, so a key is the browser's from a page as from the chrome.
std::string key_name(unsigned keyval);

// The shortcut identifier a key press gives, or none for a key that belongs to the page.
std::optional<std::string_view> shortcut_for_key(const shell::KeyPress& key);

// Relays a known shortcut identifier as "browser:shortcut", giving the chrome the keyboard
// first when its action needs it; answers whether the identifier was known.
bool relay_shortcut_id(shell::App& app, std::string_view id);

// The page views' key hook: a shortcut key goes to the chrome and is taken from the page.
bool relay_key(shell::App& app, shell::WebView& view, const shell::KeyPress& key);

}  // namespace varnelle
