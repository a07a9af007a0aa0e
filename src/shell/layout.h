// Placement of child web views over the window's main web view (a GtkOverlay).
#pragma once

#include <gtk/gtk.h>

namespace shell {

struct Rect {
  double x = 0, y = 0, width = 1, height = 1;
};

// Wires the overlay so that every child sits at the rectangle placed for it.
void manage_overlay(GtkOverlay* overlay);
// Stores the child's rectangle in logical pixels and queues a new layout.
void place_child(GtkWidget* child, Rect rect);
// A child about to be hidden or destroyed while it has the keyboard hands it to the window's
// own view: otherwise the window is left with no focus at all and every key goes nowhere.
void hand_back_focus(GtkWidget* child);
// While a child covers the overlay it takes the overlay's whole area, whatever rectangle is
// placed for it meanwhile; afterwards it returns to the last one placed.
void cover_overlay(GtkWidget* child, bool cover);
bool covers_overlay(GtkWidget* child);
// A parked child keeps its size but lies just past the overlay's right edge: out of sight,
// yet mapped, so that its engine goes on drawing.
void park_child(GtkWidget* child, bool park);
bool parked(GtkWidget* child);

}  // namespace shell
