// The `download` command: cancel, open or show one of this session's downloads.
#pragma once

#include <cstdint>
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

// The command's runner, on the GUI thread: it answers the call itself, "open" and "show" once
// the desktop has answered.
void run_download(shell::App& app, const shell::Call& call, std::uint32_t id, DownloadAction action);

}  // namespace varnelle
