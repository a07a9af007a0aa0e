/*
 * Keeps each child's placement as data on the widget and turns it into an allocation when
 * GtkOverlay asks for one. The setters store a value and queue a resize of the parent, if there is
 * one. The handler that manage_overlay connects then reads covering first, the rectangle next and
 * parking last, so a covering child ignores both others.
 */
#include "shell/layout.h"

#include <cmath>

namespace shell {
namespace {

constexpr const char* kRectKey = "varnelle-rect";
constexpr const char* kCoverKey = "varnelle-covers";
constexpr const char* kParkKey = "varnelle-parked";

gboolean on_get_child_position(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* allocation, gpointer) {
  if (covers_overlay(child)) {
    *allocation = {0, 0, gtk_widget_get_allocated_width(GTK_WIDGET(overlay)),
                   gtk_widget_get_allocated_height(GTK_WIDGET(overlay))};
    return TRUE;
  }
  auto* rect = static_cast<Rect*>(g_object_get_data(G_OBJECT(child), kRectKey));
  // With no rectangle placed, GtkOverlay positions the child by its alignment.
  if (!rect) return FALSE;
  // Edges are rounded, not the size, so that neighbouring fractional rectangles meet.
  long left = std::lround(rect->x), top = std::lround(rect->y);
  allocation->x = static_cast<int>(left);
  allocation->y = static_cast<int>(top);
  // With x 10.4 and width 20.2 the edges round to 10 and 31, so the width is 21 and a neighbour at
  // 30.6 starts at 31.
  allocation->width = static_cast<int>(std::max(1L, std::lround(rect->x + rect->width) - left));
  allocation->height = static_cast<int>(std::max(1L, std::lround(rect->y + rect->height) - top));
  if (parked(child)) allocation->x = gtk_widget_get_allocated_width(GTK_WIDGET(overlay));
  return TRUE;
}

}  // namespace

void manage_overlay(GtkOverlay* overlay) {
  g_signal_connect(overlay, "get-child-position", G_CALLBACK(on_get_child_position), nullptr);
}

void place_child(GtkWidget* child, Rect rect) {
  // Replacing the data frees the previous Rect through the deleter.
  g_object_set_data_full(G_OBJECT(child), kRectKey, new Rect(rect),
                         [](gpointer data) { delete static_cast<Rect*>(data); });
  if (GtkWidget* parent = gtk_widget_get_parent(child)) gtk_widget_queue_resize(parent);
}

void hand_back_focus(GtkWidget* child) {
  if (!gtk_widget_is_focus(child)) return;
  GtkWidget* overlay = gtk_widget_get_parent(child);
  GtkWidget* main = GTK_IS_BIN(overlay) ? gtk_bin_get_child(GTK_BIN(overlay)) : nullptr;
  if (main && main != child) gtk_widget_grab_focus(main);
}

void cover_overlay(GtkWidget* child, bool cover) {
  // False becomes a null pointer, which removes the key, so covers_overlay need only test for
  // null.
  g_object_set_data(G_OBJECT(child), kCoverKey, GINT_TO_POINTER(cover));
  if (GtkWidget* parent = gtk_widget_get_parent(child)) gtk_widget_queue_resize(parent);
}

bool covers_overlay(GtkWidget* child) { return g_object_get_data(G_OBJECT(child), kCoverKey) != nullptr; }

void park_child(GtkWidget* child, bool park) {
  g_object_set_data(G_OBJECT(child), kParkKey, GINT_TO_POINTER(park));
  if (GtkWidget* parent = gtk_widget_get_parent(child)) gtk_widget_queue_resize(parent);
}

bool parked(GtkWidget* child) { return g_object_get_data(G_OBJECT(child), kParkKey) != nullptr; }

}  // namespace shell
