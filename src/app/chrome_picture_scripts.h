// What the shell needs to know of the chrome document to keep its picture between runs.
#pragma once

#include "shell/config.h"

namespace varnelle {

// The cache folder and the chrome's survey and look scripts (see shell::ChromePictureConfig).
shell::ChromePictureConfig chrome_picture_config();

}  // namespace varnelle
