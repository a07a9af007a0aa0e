// The frame around the commands: name matching, argument decoding, the caller check, and
// the answer. The commands themselves are the rows of one table (src/app/commands.cpp); the
// access rules, the dispatch and the tests all read that table.
#pragma once

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "shell/app.h"

namespace varnelle {

inline constexpr const char* kControlsOnly = "This command is available to browser controls only.";

// Where a command runs: inside the bridge's handler on the GUI thread, or as a task on the
// task runtime, answering whenever it ends.
enum class Runs { gui_thread, task };

// One row of the command table.
struct Command {
  std::string_view name;
  Runs runs;
  std::vector<std::string_view> arguments;  // the names the chrome sends, in decoding order
  // Decodes the call's arguments in that order: the first refusal, if any; runs nothing.
  std::function<shell::Result<void>(const shell::Call&)> decode;
  // The whole frame: decodes, checks the caller, runs the command and answers the call.
  std::function<void(shell::App&, shell::Call&)> start;
};

// Every command the chrome may call, each declared once.
std::span<const Command> commands();
// The row of exactly that name (no trimming, no case folding), or none.
const Command* find_command(std::string_view name);

// Takes exactly the command names of the table; every other call is left to the bridge.
bool dispatch_command(shell::App& app, shell::Call& call);
shell::Result<void> require_shell(const shell::WebView& caller);

}  // namespace varnelle
