// Pop-ups: a window that a page's script opens becomes a tab whose page view is related to the
// opener's, so that the two pages reach each other (the window that window.open answers,
// window.opener, postMessage both ways) and the pop-up can close its own tab. GUI thread only.
#pragma once

#include <string>

#include "pages/page_view.h"

namespace varnelle {

// The page host numbers the tabs of pop-ups from here up, since the engine wants the view at
// once; the chrome numbers its own tabs from 1 and never comes near.
inline constexpr TabId kFirstPopupTab = 1000000000;

// A script of tab `id`'s page opens a window for `uri`: the pop-up's page view, hidden, which the
// engine then loads; the chrome hears of its tab ("browser:popup"). "" and "about:blank" ask for
// an empty window, which keeps its first empty document until the opener sends it to an
// address. Null, and the script gets no window, for an address no page view may show, a window
// the pop-up rules refuse (allow_popup), or a chrome that takes no pop-ups.
shell::ViewRef open_popup(shell::App& app, TabId id, shell::WebView& opener, const std::string& uri);

}  // namespace varnelle
