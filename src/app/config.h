// The program's built-in configuration: identity, the one window, the chrome's security
// policy, the capability set and the embedded files.
#pragma once

#include "shell/config.h"

namespace varnelle {

// Open page views at most. Each page's engine process holds a display connection of its own
// (one each, measured by bench/pageviews), and an X server takes 256 clients in all, the rest of
// the desktop included; a hundred pages also come to about 5.5 GB.
inline constexpr std::size_t kPageViewLimit = 100;

shell::Config app_config();

}  // namespace varnelle
