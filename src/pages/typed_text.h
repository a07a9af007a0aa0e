// Text the user typed into a page's forms, which a reload or a close would lose: each frame's
// own script world tells the view, and the chrome hears whether the page holds any
// ("browser:typed") so that it can ask first. GUI thread only.
#pragma once

#include <string>
#include <string_view>

#include "pages/page_view.h"

namespace varnelle {

// The script that every frame of a page view runs in a world of its own: it keeps the text
// fields and editable regions that the user's own input (trusted events only) left holding
// text, and reports to the view (shell::kTypedMessage) after each such input, after a form's
// submission, once the page emptied or removed them all, and when its document goes.
std::string_view typed_text_script();

// A frame's report. A frame counts as holding typed text only when the view saw a key, a
// middle-button press, a drop or a paste just before: a page's script cannot type.
void note_typed(shell::App& app, TabId id, shell::WebView& view, std::string_view report);

// A new document committed: the text typed into the old one is gone with it.
void forget_typed(shell::App& app, TabId id, shell::WebView& view);

}  // namespace varnelle
