// The program as part of the desktop: later launches reach the chrome, the window manager's
// close goes through the chrome so that it can mark its session ended, and the chrome takes
// the launches' raw texts (it resolves them as the address field does).
#pragma once

#include <string>

#include "pages/page_view.h"
#include "shell/app.h"

namespace varnelle {

// A later launch is waiting: the chrome is told to take it.
void announce_launch(shell::App& app);
// The window manager's close request: true when the chrome listens and will close the window.
bool ask_chrome_to_close(shell::App& app, shell::WebView& window_view);
// The `take_launches` command: hands over the launches not taken yet, and forgets them.
Answer take_launches(shell::App& app);
// Its answer: [{"addresses": [text…], "initial": bool}…], oldest first.
std::string launches_json(const std::vector<shell::Activation>& activations);

}  // namespace varnelle
