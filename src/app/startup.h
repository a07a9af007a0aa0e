// The application builder as the program starts it: the built-in configuration and the
// hooks: page load, menu activation, commands, downloads, then the desktop's (launches,
// close requests), and nothing else.
#pragma once

#include <string>
#include <vector>

#include "shell/app.h"

namespace varnelle {

// `addresses`: this launch's address arguments, as typed.
shell::Builder app_builder(std::vector<std::string> addresses = {});

}  // namespace varnelle
