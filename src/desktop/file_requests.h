// Requests to the desktop: open a file with its default application, show a file in the file
// manager. Both answer asynchronously on the GUI thread.
#pragma once

#include <string>

#include "shell/session_downloads.h"

namespace shell {

void open_with_default_application(const std::string& path, DesktopDone done);
// Asks the file manager (org.freedesktop.FileManager1) to show `file`; where there is none,
// opens the folder with its default application instead.
void show_in_file_manager(const std::string& file, DesktopDone done);

}  // namespace shell
