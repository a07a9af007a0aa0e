// The frame around the commands: name matching, argument decoding, the caller check, and
// the answer.
#pragma once

#include "shell/app.h"

namespace varnelle {

inline constexpr const char* kControlsOnly = "This command is available to browser controls only.";

// Takes exactly the command names of the table; every other call is left to the bridge.
bool dispatch_command(shell::App& app, shell::Call& call);
shell::Result<void> require_shell(const shell::WebView& caller);

}  // namespace varnelle
