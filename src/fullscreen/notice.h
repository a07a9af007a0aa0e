// The notice a page's full screen shows for a few seconds: a native widget of the window's,
// above every page view in its overlay, so that no page can cover it or paint one that passes
// for it, and it takes no input from the page beneath.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <string>

namespace shell {

inline constexpr std::chrono::seconds kFullscreenNoticeShown{4};

// Shows `text` near the top of the window's overlay, above every child, for
// kFullscreenNoticeShown from now; a notice already shown starts its time again.
void show_fullscreen_notice(GtkWidget* window, const std::string& text);
void hide_fullscreen_notice(GtkWidget* window);

}  // namespace shell
