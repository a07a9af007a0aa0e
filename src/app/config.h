// The program's built-in configuration: identity, the one window, the chrome's security
// policy, the capability set and the embedded files.
#pragma once

#include "shell/config.h"

namespace varnelle {

inline constexpr const char* kChromeLabel = "shell";

shell::Config app_config();

}  // namespace varnelle
