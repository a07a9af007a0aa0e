// The `favorites_file` command: a bookmarks file that the user picks in the desktop's file
// chooser, read for the chrome to import or written with the text the chrome exports. The
// chrome never names a path; only the user's choice in the chooser does.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace varnelle {

enum class FavoritesFileAction { import_file, export_file };

inline std::optional<FavoritesFileAction> favorites_file_action_from_name(std::string_view name) {
  if (name == "import") return FavoritesFileAction::import_file;
  if (name == "export") return FavoritesFileAction::export_file;
  return std::nullopt;
}

// Largest file read for an import: a bookmarks file with an icon for each of a few thousand
// links stays well under it.
inline constexpr std::size_t kMostFavoritesFileBytes = 8 * 1024 * 1024;
inline constexpr char kFavoritesFileTooLarge[] = "That file is too large to be a bookmarks file (more than 8 MB).";
inline constexpr char kNoChooserWindow[] = "The file chooser needs the browser's window.";

// The command's runner, on the GUI thread. It answers once the user has closed the chooser:
// null when they cancelled; for "import" {"name", "text"}, the file's name and its text
// (invalid UTF-8 replaced); for "export" {"name"} once `text` is written, replacing the file
// only if the user agreed to in the chooser.
void run_favorites_file(shell::App& app, const shell::Call& call, FavoritesFileAction action, std::string text);

}  // namespace varnelle
