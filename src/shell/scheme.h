// The app scheme: serves the embedded assets to the shell's own web views only.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "shell/config.h"

namespace shell {

// `may_serve` tells whether a request's web view may see the shell's own content.
void register_app_scheme(WebKitWebContext* context, const Config& config,
                         std::function<bool(WebKitWebView*)> may_serve);

}  // namespace shell
