// The engine gives every web view a hidden GtkTextView of its own, through which it reads the
// desktop's key bindings as editing commands, and never lets it go: with its buffer, layout,
// gestures and signal closures, about 20 KiB of heap stayed behind for every page view
// closed. The shell notes the text views made while it builds a web view and disposes of
// them as that view is disposed of. Internal to the shell layer. GUI thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

namespace shell {

// Builds a web view with `make`; the text views the engine made for it go with it.
WebKitWebView* with_key_translator_released(const std::function<WebKitWebView*()>& make);

}  // namespace shell
