// Child web views: their native making, and the spare each window keeps warm.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace shell {

// A new child view with its scripts, not yet in a window.
WebKitWebView* new_child_native(const std::string& init_script, const std::string& frame_script);

// A hidden child view whose engine process is started, on an empty document that leaves no
// history entry.
WebKitWebView* new_spare_native(const std::string& init_script, const std::string& frame_script);

// Whether the view is a window's spare, not yet taken over.
bool is_spare(WebKitWebView* view);

// Whether the spare's empty document is shown, so that loading another address reuses its process.
bool spare_ready(WebKitWebView* spare);

}  // namespace shell
