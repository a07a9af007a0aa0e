// The application builder as the program starts it: the built-in configuration and the
// hooks: page load, menu activation, commands, then downloads, and nothing else.
#pragma once

#include "shell/app.h"

namespace varnelle {

shell::Builder app_builder();

}  // namespace varnelle
