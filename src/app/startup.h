// The application builder as the program starts it: the built-in configuration, the three
// hooks of the chrome's bridge and lifetime, and the desktop's (launches, close requests).
#pragma once

#include <string>
#include <vector>

#include "shell/app.h"

namespace varnelle {

// `addresses`: this launch's address arguments, as typed.
shell::Builder app_builder(std::vector<std::string> addresses = {});

}  // namespace varnelle
