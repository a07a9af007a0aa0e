// Child web views: their native making, and the spare each window keeps warm.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace shell {

// The script message handler, in the frames' own script world, by which a frame tells the
// selected text just before the engine's context menu opens on it.
inline constexpr const char* kMenuSelectionHandler = "varnelleMenuSelection";

// A new child view with its scripts, not yet in a window; with `related`, one in the same engine
// process as that view, whose page can reach the new one's (a pop-up and its opener).
WebKitWebView* new_child_native(const std::string& init_script, const std::string& frame_script,
                                WebKitWebView* related = nullptr);

// A new child view that runs no script at all: neither the page's nor ours.
WebKitWebView* new_scriptless_native();

// A hidden child view whose engine process is started, on an empty document that leaves no
// history entry.
WebKitWebView* new_spare_native(const std::string& init_script, const std::string& frame_script);

// Whether the view is a window's spare, not yet taken over.
bool is_spare(WebKitWebView* view);

// Whether the spare's empty document is shown, so that loading another address reuses its process.
bool spare_ready(WebKitWebView* spare);

}  // namespace shell
