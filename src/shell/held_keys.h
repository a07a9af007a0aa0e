// Keys pressed and clicks made while a window's own document loads: the engine would give them
// to the empty document it starts with, and typing or clicking on the chrome's picture right
// after the window appears would be lost.
#pragma once

#include <webkit2/webkit2.h>

namespace shell {

// Holds the view's key presses and releases from now until its document has loaded (and again
// during every later load of it), then gives them to the document in the order they came.
void hold_keys_while_loading(WebKitWebView* native);
// The same for the view's button presses and releases, in one order with its keys. Connected
// after the window's own press handlers (edge resize), which act on a press at once.
void hold_clicks_while_loading(WebKitWebView* native);

}  // namespace shell
