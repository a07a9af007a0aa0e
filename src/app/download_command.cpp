#include "app/download_command.h"

#include "app/arguments.h"
#include "app/command_frame.h"

namespace varnelle {
namespace {

void answer(const std::shared_ptr<shell::Reply>& reply, const shell::Result<void>& result) {
  if (result) reply->resolve("null");
  else reply->reject(result.error());
}

}  // namespace

void run_download(shell::App& app, shell::Call& call) {
  Arguments args(call.name, call.args);
  auto id = args.download_id("id");
  if (!id) return call.reply->reject(id.error());
  auto action = args.download_action("action");
  if (!action) return call.reply->reject(action.error());
  if (auto checked = require_shell(*call.caller); !checked) return call.reply->reject(checked.error());
  std::shared_ptr<shell::Reply> reply = call.reply;
  auto answered = [reply](shell::Result<void> result) { answer(reply, result); };
  switch (action.value()) {
    case DownloadAction::cancel: return answered(app.downloads().cancel(id.value()));
    case DownloadAction::open: return app.downloads().open(id.value(), answered);
    case DownloadAction::show: return app.downloads().reveal(id.value(), answered);
  }
}

}  // namespace varnelle
