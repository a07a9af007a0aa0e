// A child view's page as the hooks see it: its loads (only those that committed count as
// finished), its title, and what it asks for: printing, a question before it is left, and
// permissions. Internal to the shell layer.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/web_view.h"

namespace shell {

// Hands the page's loads, title and requests to `hooks`, which live as long as the view.
void watch_child_page(WebKitWebView* native, const ChildHooks* hooks);

}  // namespace shell
