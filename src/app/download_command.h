// The `download` command: cancel, open or show one of this session's downloads.
#pragma once

#include <optional>
#include <string_view>

#include "shell/app.h"

namespace varnelle {

enum class DownloadAction { cancel, open, show };

inline std::optional<DownloadAction> download_action_from_name(std::string_view name) {
  if (name == "cancel") return DownloadAction::cancel;
  if (name == "open") return DownloadAction::open;
  if (name == "show") return DownloadAction::show;
  return std::nullopt;
}

// Runs inline on the GUI thread; "open" and "show" answer once the desktop has answered.
void run_download(shell::App& app, shell::Call& call);

}  // namespace varnelle
