// Where a window was and how large, kept in the program's data folder as the user leaves it,
// so that the next start shows it there again however this one ends (a crash included), on the
// screen as it is then.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace shell {

// The window's place when it is neither maximized nor full screen, and whether it is maximized.
struct WindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
  bool maximized = false;
};

// The place kept under `label` in the file, if one is kept and readable.
std::optional<WindowPlace> read_window_place(const std::string& file, const std::string& label);
// Writes it under `label`, keeping the other windows' places; answers whether it was written.
bool write_window_place(const std::string& file, const std::string& label, const WindowPlace& place);

// The place moved and shrunk into `area` (a monitor's work area), no smaller than the minimum.
WindowPlace fit_into(WindowPlace place, const GdkRectangle& area, int min_width, int min_height);

// The file that keeps the windows' places: in the program's data folder.
std::string window_place_file();

// Puts a window that is not shown yet where it was kept, fitted into the monitor nearest to that
// place, and from then on keeps its place, a moment after each move, resize or change of state.
void keep_window_place(GtkWindow* window, const std::string& file, const std::string& label, int min_width,
                       int min_height);

}  // namespace shell
