// Links under the user's hand: a link followed with the middle button or with Ctrl opens in a
// tab of its own, and the link under the pointer is named in the status bar. GUI thread only.
#pragma once

#include <string>
#include <string_view>

#include "pages/page_view.h"

namespace varnelle {

// A link followed with the mouse: a middle click, or a primary click with Ctrl, that the view
// saw pressed itself goes to a new tab ("browser:open-tab"; in the background unless Shift
// was held), one per press, only to what allow_page allows and while another page view fits.
// Answers whether the link was taken from the view; a page's own click event is not taken.
bool open_link(shell::App& app, TabId id, shell::WebView& view, const shell::LinkClick& click);

// The link under the pointer changed (`link_uri` empty: none). The chrome hears of each change
// ("browser:hover"), with the address a click would load, or null.
void note_hover(shell::App& app, TabId id, shell::WebView& view, const std::string& link_uri);

// The script that every frame of a page view runs in a world of its own: when the address of
// the link under the resting pointer changes, it tells the view (shell::kHoverMessage).
std::string_view hover_watch_script();

// A new document committed: whatever the pointer was over is gone with the old one.
void forget_hover(shell::App& app, TabId id, shell::WebView& view);

}  // namespace varnelle
