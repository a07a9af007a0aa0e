// The undecorated, transparent top-level window and its operations.
#pragma once

#include <gtk/gtk.h>

#include <span>
#include <cstdint>

#include "shell/config.h"

namespace shell {

// Makes the window (not shown yet) with its size limits, title, icon and see-through
// background.
GtkWidget* make_window(const WindowConfig& config, std::span<const std::uint8_t> icon_rgba, int icon_size);

// Lets the pointer resize an undecorated window from a band along its edges over `view`.
void enable_edge_resize(GtkWidget* window, GtkWidget* view);

void start_window_drag(GtkWidget* window, GdkEvent* press);
void toggle_maximize(GtkWidget* window);
bool is_maximized(GtkWidget* window);

}  // namespace shell
