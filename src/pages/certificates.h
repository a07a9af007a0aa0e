// A page load refused for its certificate reaches the chrome, which shows its error page.
#pragma once

#include <string>

#include "pages/page_view.h"
#include "shell/app.h"

namespace varnelle {

// Sends `browser:untrusted` {id, url} for a page address the engine would not trust.
void report_untrusted(shell::App& app, TabId id, const std::string& uri);

}  // namespace varnelle
