#include "shell/layout.h"

#include <cmath>

namespace shell {
namespace {

constexpr const char* kRectKey = "varnelle-rect";

gboolean on_get_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer) {
  auto* rect = static_cast<Rect*>(g_object_get_data(G_OBJECT(child), kRectKey));
  if (!rect) return FALSE;
  // Edges are rounded, not the size, so that neighbouring fractional rectangles meet.
  long left = std::lround(rect->x), top = std::lround(rect->y);
  allocation->x = static_cast<int>(left);
  allocation->y = static_cast<int>(top);
  allocation->width = static_cast<int>(std::max(1L, std::lround(rect->x + rect->width) - left));
  allocation->height = static_cast<int>(std::max(1L, std::lround(rect->y + rect->height) - top));
  return TRUE;
}

}  // namespace

void manage_overlay(GtkOverlay* overlay) {
  g_signal_connect(overlay, "get-child-position", G_CALLBACK(on_get_child_position), nullptr);
}

void place_child(GtkWidget* child, Rect rect) {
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

}  // namespace shell
