/*
 * Looks a call's name up in the command table and hands the call to the matching row's start
 * function.
 */
#include "app/command_frame.h"

#include "app/command_rows.h"
#include "pages/chrome_label.h"

namespace varnelle {

void frame::answer(shell::Call& call, const Answer& result) {
  if (result) call.reply->resolve(result.value());
  else call.reply->reject(result.error());
}

const Command* find_command(std::string_view name) {
  for (const Command& command : commands())
    if (command.name == name) return &command;
  return nullptr;
}

shell::Result<void> require_shell(const shell::WebView& caller) {
  if (caller.label() == kChromeLabel) return {};
  return shell::fail(kControlsOnly);
}

bool dispatch_command(shell::App& app, shell::Call& call) {
  const Command* command = find_command(call.name);
  // False leaves the call unanswered for the bridge; true means a row took it, even if the row
  // then refuses it.
  if (!command) return false;
  command->start(app, call);
  return true;
}

}  // namespace varnelle
