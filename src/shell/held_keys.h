// Keys pressed while a window's own document loads: the engine would give them to the empty
// document it starts with, and typing right after the window appears would be lost.
#pragma once

#include <webkit2/webkit2.h>

namespace shell {

// Holds the view's key presses and releases from now until its document has been parsed and has
// run its scripts (and again during every later load of it), then gives them to the
// document in the order they came: the characters typed into a text field as one insertion,
// as the engine types them, every other key as the key it was.
void hold_keys_while_loading(WebKitWebView* native);

}  // namespace shell
