// What the shell keeps on a child view's engine object for its downloads. Internal to the
// shell layer.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/web_view.h"

namespace shell {

// The hooks the child view was created with; null for any other web view.
ChildHooks* child_hooks(WebKitWebView* native);

// A download that the view's response decision already let through: the next download the
// engine starts for the view is that one. Answers whether there was one, and uses it up.
bool take_download_grant(WebKitWebView* native);
// A download that starts at once (a link with the download attribute) ends the navigation
// that led to it, so no later response can count as that navigation's.
void forget_navigation_start(WebKitWebView* native);

}  // namespace shell
