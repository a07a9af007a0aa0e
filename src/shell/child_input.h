// The user's own input on a child view: presses, keys, drops and the keyboard focus, seen on
// the view's widget before its page sees them. Internal to the shell layer.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/web_view.h"

namespace shell {

// Records the view's input for its handle and hands keys and focus to `hooks`, which live as
// long as the view.
void watch_child_input(WebKitWebView* native, const ChildHooks* hooks);

}  // namespace shell
