// The two lifetime hooks: discarding page views when the chrome reloads, and relaying
// native menu activations that carry a shortcut identifier.
#pragma once

#include <string>

#include "shell/app.h"

namespace varnelle {

void reset_pages(shell::App& app, shell::WebView& view, shell::LoadPhase phase);
void relay_shortcut(shell::App& app, const std::string& item_id);

}  // namespace varnelle
