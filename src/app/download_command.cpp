/*
 * Runs one download action and settles the call's reply with its outcome, directly for cancel and
 * through a callback otherwise.
 */
#include "app/download_command.h"

namespace varnelle {

void run_download(shell::App& app, const shell::Call& call, std::uint32_t id, DownloadAction action) {
  // The callback keeps its own share of the reply, as it may run after this function returns.
  std::shared_ptr<shell::Reply> reply = call.reply;
  auto answered = [reply](shell::Result<void> result) {
    if (result) reply->resolve("null");
    else reply->reject(result.error());
  };
  switch (action) {
    case DownloadAction::cancel: return answered(app.downloads().cancel(id));
    case DownloadAction::open: return app.downloads().open(id, answered);
    case DownloadAction::show: return app.downloads().reveal(id, answered);
  }
}

}  // namespace varnelle
