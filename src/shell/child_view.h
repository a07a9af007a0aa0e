// What the shell keeps on a child view's engine object for its downloads. Internal to the
// shell layer.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/web_view.h"

namespace shell {

// The hooks the child view was created with; null for any other web view.
ChildHooks* child_hooks(WebKitWebView* native);

// Whether the view's response decision already let a download of `uri` through; the engine
// then starts it with that address. Uses the grant up.
bool take_download_grant(WebKitWebView* native, const std::string& uri);
// A download that starts at once (a link with the download attribute) ends the navigation
// that led to it, so no later response can count as that navigation's.
void forget_navigation_start(WebKitWebView* native);

}  // namespace shell
