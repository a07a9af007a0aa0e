// The program's command line: `varnelle [OPTION…] [ADDRESS…]`.
#pragma once

#include <string>
#include <vector>

namespace varnelle {

struct CommandLine {
  enum class Action { run, help, version, usage_error };
  Action action = Action::run;
  std::vector<std::string> addresses;  // raw texts, valid UTF-8; the chrome resolves them
  std::string bad_option;              // for usage_error
};

// Anything that begins with "-" before a "--" is an option; every other argument, and
// everything after "--", is an address as typed.
CommandLine parse_command_line(int argc, const char* const* argv);
std::string usage_text();

}  // namespace varnelle
