// The `suggestions` command: the address field's list of suggestions, which the native side
// draws under the field (see shell/suggestion_popup.h) while the chrome keeps the keyboard.
#pragma once

#include <optional>

#include "pages/page_view.h"
#include "shell/app.h"
#include "shell/suggestion_popup.h"

namespace varnelle {

inline constexpr char kNoSuggestionsWindow[] = "The address suggestions need the browser's window.";
inline constexpr char kSuggestionEvent[] = "browser:suggestion";

// On the GUI thread: shows the list, or changes what it shows, or hides it (nullopt). A click
// on a row, or the list closing by itself, comes back as `browser:suggestion`.
Answer show_suggestions(shell::App& app, const shell::Call& call, std::optional<shell::SuggestionList> list);

}  // namespace varnelle
