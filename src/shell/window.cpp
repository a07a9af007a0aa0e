/*
 * Builds a top-level GTK window and gives it the pointer behaviour that a window manager's frame
 * would otherwise provide. The motion and press handlers on the view both translate the pointer
 * into window space and ask edge_at, so the cursor shown and the resize begun agree on the edge.
 * Resizes and moves are then handed to the window manager, which runs them. The one thing
 * remembered between events is a flag on the view that tells whether the pointer was last in the
 * resize band.
 */
#include "shell/window.h"

namespace shell {
namespace {

constexpr int kResizeBand = 4;   // pixels along each edge
constexpr int kCornerBand = 12;  // pixels of an edge that count as the corner

// The SOURCE operator replaces the pixels, alpha included; with the default OVER, painting a
// colour of alpha 0 would change nothing. Returning FALSE lets GTK go on to draw the children.
gboolean clear_background(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_save(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

void set_icon(GtkWindow* window, std::span<const std::uint8_t> rgba, int size) {
  // A size of 32 needs exactly 32 * 32 * 4 = 4096 bytes; with anything else no icon is set. The
  // cast comes first so that the product is computed in size_t, not int.
  if (size <= 0 || rgba.size() != static_cast<size_t>(size) * size * 4) return;
  // The bytes are wrapped, not copied, so the memory behind the span must outlive the icon. The
  // two unrefs below drop only this function's own references.
  GBytes* bytes = g_bytes_new_static(rgba.data(), rgba.size());
  GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, size, size, size * 4);
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
  g_bytes_unref(bytes);
}

// The edge under a point of the window, if it lies in the resize band.
bool edge_at(GtkWidget* window, double x, double y, GdkWindowEdge* edge) {
  // A maximized window has no band, so the page gets the pointer right up to the edges. On false,
  // the edge is left unwritten and callers must not read it.
  if (is_maximized(window)) return false;
  int width = gtk_widget_get_allocated_width(window), height = gtk_widget_get_allocated_height(window);
  // The upper bounds are inclusive: in a window 800 wide, x from 0 up to but not including 4 is
  // left, and x from 796 on is right.
  bool left = x < kResizeBand, right = x >= width - kResizeBand;
  bool top = y < kResizeBand, bottom = y >= height - kResizeBand;
  if (!(left || right || top || bottom)) return false;
  bool near_left = x < kCornerBand, near_right = x >= width - kCornerBand;
  bool near_top = y < kCornerBand, near_bottom = y >= height - kCornerBand;
  // Corners are tested before plain sides, because a corner point is also on a side. At (10, 2)
  // the point is in the top band and within 12 of the left, so it resizes north-west although x is
  // outside the left band.
  if ((top && near_left) || (left && near_top)) *edge = GDK_WINDOW_EDGE_NORTH_WEST;
  else if ((top && near_right) || (right && near_top)) *edge = GDK_WINDOW_EDGE_NORTH_EAST;
  else if ((bottom && near_left) || (left && near_bottom)) *edge = GDK_WINDOW_EDGE_SOUTH_WEST;
  else if ((bottom && near_right) || (right && near_bottom)) *edge = GDK_WINDOW_EDGE_SOUTH_EAST;
  else if (top) *edge = GDK_WINDOW_EDGE_NORTH;
  else if (bottom) *edge = GDK_WINDOW_EDGE_SOUTH;
  else if (left) *edge = GDK_WINDOW_EDGE_WEST;
  else *edge = GDK_WINDOW_EDGE_EAST;
  return true;
}

const char* cursor_name(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST: return "se-resize";
    case GDK_WINDOW_EDGE_NORTH: return "n-resize";
    case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
    case GDK_WINDOW_EDGE_WEST: return "w-resize";
    default: return "e-resize";
  }
}

// Coordinates of a view event, in the window's space.
void to_window(GtkWidget* view, GtkWidget* window, double x, double y, double* wx, double* wy) {
  // GTK translates whole pixels only, so fractions are cut off: 3.9 becomes 3.
  int ix = 0, iy = 0;
  gtk_widget_translate_coordinates(view, window, static_cast<int>(x), static_cast<int>(y), &ix, &iy);
  *wx = ix;
  *wy = iy;
}

gboolean on_motion(GtkWidget* view, GdkEventMotion* event, gpointer data) {
  auto* window = GTK_WIDGET(data);
  double x, y;
  to_window(view, window, event->x, event->y, &x, &y);
  GdkWindowEdge edge;
  bool in_band = edge_at(window, x, y, &edge);
  // The old flag is read before the new one replaces it, which is how leaving the band is noticed.
  // False is stored as a null pointer.
  bool was_in_band = g_object_get_data(G_OBJECT(view), "varnelle-in-band") != nullptr;
  g_object_set_data(G_OBJECT(view), "varnelle-in-band", GINT_TO_POINTER(in_band));
  GdkWindow* surface = gtk_widget_get_window(view);
  if (in_band) {
    // The cursor is null if the theme has none of that name. The surface holds its own reference,
    // so ours is dropped at once.
    GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(view), cursor_name(edge));
    gdk_window_set_cursor(surface, cursor);
    if (cursor) g_object_unref(cursor);
    return TRUE;  // the page under the band does not see the pointer
  }
  // Reset only on the motion that leaves the band; doing it on every motion would keep wiping out
  // the cursor the page has set.
  if (was_in_band) gdk_window_set_cursor(surface, nullptr);
  return FALSE;
}

gboolean on_press(GtkWidget* view, GdkEventButton* event, gpointer data) {
  auto* window = GTK_WIDGET(data);
  // GDK reports a double click as an extra event of another type, which must not begin a second
  // resize.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  double x, y;
  to_window(view, window, event->x, event->y, &x, &y);
  GdkWindowEdge edge;
  if (!edge_at(window, x, y, &edge)) return FALSE;
  // The window manager works in screen space, hence the root coordinates. The press is then
  // consumed, so the page never sees it.
  gtk_window_begin_resize_drag(GTK_WINDOW(window), edge, static_cast<int>(event->button),
                               static_cast<int>(event->x_root), static_cast<int>(event->y_root), event->time);
  return TRUE;
}

}  // namespace

GtkWidget* make_window(const WindowConfig& config, std::span<const std::uint8_t> icon_rgba, int icon_size) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window);
  gtk_window_set_title(w, config.title.c_str());
  gtk_window_set_decorated(w, config.decorations);
  gtk_window_set_default_size(w, static_cast<int>(config.width), static_cast<int>(config.height));
  // One limit is enough to set the hints; the other then goes in as 0.
  if (config.min_width > 0 || config.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(config.min_width);
    hints.min_height = static_cast<int>(config.min_height);
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (config.transparent) {
    // The visual must be chosen before the window is realized. Without an alpha visual the window
    // keeps its default one.
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
      gtk_widget_set_visual(window, rgba);
    gtk_widget_set_app_paintable(window, TRUE);
    g_signal_connect(window, "draw", G_CALLBACK(clear_background), nullptr);
  }
  set_icon(w, icon_rgba, icon_size);
  return window;
}

void enable_edge_resize(GtkWidget* window, GtkWidget* view) {
  // The handlers run before the view's own, so a TRUE from them keeps the event from the page. The
  // window is passed as a plain pointer and must live as long as they can be called.
  gtk_widget_add_events(view, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), window);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), window);
}

void start_window_drag(GtkWidget* window, GdkEvent* press) {
  // This check also makes the cast below valid, since only button events carry this type.
  if (!press || press->type != GDK_BUTTON_PRESS) return;
  auto* button = reinterpret_cast<GdkEventButton*>(press);
  // The chrome asks a moment after the press. If the button is already up (a quick click),
  // a move begun now would leave the window manager moving the window until the next click,
  // which then never reaches the chrome (a double click on the caption would be lost).
  if (GdkDevice* pointer = gdk_event_get_device(press); pointer && button->button >= 1 && button->button <= 5) {
    GdkModifierType state{};
    gdk_window_get_device_position(gtk_widget_get_window(window), pointer, nullptr, nullptr, &state);
    // Only buttons 1 to 5 have a state bit, hence the range above. Button 3 shifts the first mask
    // by 2, which gives the bit of button 3.
    if (!(state & (GDK_BUTTON1_MASK << (button->button - 1)))) return;
  }
  gtk_window_begin_move_drag(GTK_WINDOW(window), static_cast<int>(button->button),
                             static_cast<int>(button->x_root), static_cast<int>(button->y_root), button->time);
}

// Both calls are requests to the window manager, so is_maximized may still give the old answer
// right afterwards.
void toggle_maximize(GtkWidget* window) {
  if (is_maximized(window)) gtk_window_unmaximize(GTK_WINDOW(window));
  else gtk_window_maximize(GTK_WINDOW(window));
}

bool is_maximized(GtkWidget* window) { return gtk_window_is_maximized(GTK_WINDOW(window)); }

}  // namespace shell
