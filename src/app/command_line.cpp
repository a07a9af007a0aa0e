/*
 * Turns the argument vector into a CommandLine in one pass from left to right, and holds the usage
 * text.
 */
#include "app/command_line.h"

#include <glib.h>

#include <string_view>

namespace varnelle {
namespace {

// Argument bytes in another encoding must still cross the bus and reach the chrome as text.
std::string valid_text(const char* argument) {
  // Returns a new string with invalid bytes replaced by U+FFFD, which has to be freed after
  // copying.
  gchar* valid = g_utf8_make_valid(argument, -1);
  std::string text = valid;
  g_free(valid);
  return text;
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine line;
  bool options_ended = false;
  for (int i = 1; i < argc && argv[i]; ++i) {
    std::string_view argument = argv[i];
    // An empty argument and a lone "-" are too short to be options: `varnelle - -- -h` yields the
    // addresses "-" and "-h".
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      line.addresses.push_back(valid_text(argv[i]));
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "--help" || argument == "-h") {
      // The first deciding option wins: `--help --nope` gives help, `--nope --help` gives
      // usage_error.
      line.action = CommandLine::Action::help;
      return line;
    } else if (argument == "--version") {
      line.action = CommandLine::Action::version;
      return line;
    } else {
      line.action = CommandLine::Action::usage_error;
      line.bad_option = valid_text(argv[i]);
      return line;
    }
  }
  return line;
}

std::string usage_text() {
  return "Usage: varnelle [OPTION…] [ADDRESS…]\n"
         "Opens each ADDRESS in a tab of its own, as if typed into the address field.\n"
         "When Varnelle already runs for the same data folder, the addresses open there.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n"
         "      --         treat every later argument as an address\n";
}

}  // namespace varnelle
