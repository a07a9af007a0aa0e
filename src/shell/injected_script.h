// The script the shell places into its own web views (see injected.js).
#pragma once

#include <string>
#include <string_view>

namespace shell {

std::string_view injected_script();
// "'sha256-<base64>'" of the script, the form a content security policy names it by.
std::string injected_script_digest();

}  // namespace shell
