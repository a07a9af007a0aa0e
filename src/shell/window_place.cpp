/*
 * Remembers a window's position, size and maximized state in a key file, with one group per label.
 * At the start the kept place is read, fitted into a monitor's work area and applied to the
 * window, and a Keeper is attached to the window for the signal handlers to share. Move, resize
 * and state events then start one timer, whose callback reads the window's geometry and writes it.
 * Unmapping the window writes at once whatever is still waiting for that timer.
 */
#include "shell/window_place.h"

#include <glib/gstdio.h>

#include <algorithm>

namespace shell {
namespace {

// Moves and resizes come in bursts while the user drags: the place is written once they stop.
constexpr guint kWriteDelayMs = 300;

// A width of 0 in the place means that no normal place is known yet. The timer is nonzero only
// while a write is pending.
struct Keeper {
  std::string file;
  std::string label;
  WindowPlace place;  // the last one kept
  guint timer = 0;
};

constexpr const char* kKeeperKey = "varnelle-window-place";

// The flag is only ever cleared, so one flag can gather the result of several reads. A missing or
// malformed number clears it.
int number(GKeyFile* keys, const std::string& label, const char* name, bool& ok) {
  GError* error = nullptr;
  int value = g_key_file_get_integer(keys, label.c_str(), name, &error);
  if (error) {
    ok = false;
    g_error_free(error);
  }
  return value;
}

// Full screen and maximized windows cover the monitor: their place is the one they had before.
bool covers_monitor(GdkWindowState state) {
  // Tiled windows count too: their size comes from the tiling, not from the place they would
  // return to.
  return state & (GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_TILED);
}

// The flag and the geometry are updated separately. When an 800 by 600 window is maximized, the
// file gets maximized as true along with the old 800 by 600 place.
void keep_now(GtkWindow* window, Keeper& keeper) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (!surface) return;
  GdkWindowState state = gdk_window_get_state(surface);
  // A window in full screen comes back as it was before it.
  if (!(state & GDK_WINDOW_STATE_FULLSCREEN)) keeper.place.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
  if (!covers_monitor(state)) {
    gtk_window_get_position(window, &keeper.place.x, &keeper.place.y);
    gtk_window_get_size(window, &keeper.place.width, &keeper.place.height);
  }
  // No normal place has been seen yet if the size is still 0; read_window_place would reject such
  // an entry anyway.
  if (keeper.place.width > 0 && keeper.place.height > 0) write_window_place(keeper.file, keeper.label, keeper.place);
}

void keep_later(GtkWindow* window) {
  auto* keeper = static_cast<Keeper*>(g_object_get_data(G_OBJECT(window), kKeeperKey));
  // A running timer is not restarted: events at 0, 100 and 200 ms share one write at about 300 ms,
  // and a longer burst is written repeatedly. Nothing is lost, because the geometry is read when
  // the timer fires.
  if (!keeper || keeper->timer) return;
  keeper->timer = g_timeout_add(kWriteDelayMs, +[](gpointer data) -> gboolean {
    auto* window = GTK_WINDOW(data);
    auto* keeper = static_cast<Keeper*>(g_object_get_data(G_OBJECT(window), kKeeperKey));
    // The source ends with this call, so its id is cleared first; otherwise on_unmap or the
    // Keeper's cleanup would try to remove a source that no longer exists.
    keeper->timer = 0;
    keep_now(window, *keeper);
    return G_SOURCE_REMOVE;
  }, window);
}

// The first place the window is shown at, before any write: a window maximized at once still
// has a place to come back to when it is restored.
void note_first_place(GtkWindow* window) {
  auto* keeper = static_cast<Keeper*>(g_object_get_data(G_OBJECT(window), kKeeperKey));
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  // A width above 0, whether noted earlier or restored from the file, ends this: only the first
  // normal place is taken here.
  if (!keeper || keeper->place.width > 0 || !surface || covers_monitor(gdk_window_get_state(surface))) return;
  gtk_window_get_position(window, &keeper->place.x, &keeper->place.y);
  gtk_window_get_size(window, &keeper->place.width, &keeper->place.height);
}

gboolean on_configure(GtkWidget* window, GdkEventConfigure*, gpointer) {
  note_first_place(GTK_WINDOW(window));
  keep_later(GTK_WINDOW(window));
  // FALSE lets GTK handle the event itself, which it needs to follow the new size.
  return FALSE;
}

gboolean on_state(GtkWidget* window, GdkEventWindowState*, gpointer) {
  keep_later(GTK_WINDOW(window));
  return FALSE;
}

// A normal end keeps what the last moment changed too.
void on_unmap(GtkWidget* window, gpointer) {
  auto* keeper = static_cast<Keeper*>(g_object_get_data(G_OBJECT(window), kKeeperKey));
  // Without a pending timer nothing has changed since the last write.
  if (!keeper || !keeper->timer) return;
  g_source_remove(keeper->timer);
  keeper->timer = 0;
  keep_now(GTK_WINDOW(window), *keeper);
}

GdkRectangle work_area_near(GtkWindow* window, const WindowPlace& place) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  // The middle of the place decides. With two monitors 1920 wide side by side, a window at x 1800
  // and 400 wide has its middle at 2000 and belongs to the second.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, place.x + place.width / 2, place.y + place.height / 2);
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  // If no monitor is found the area stays empty, and fit_into then leaves the place as it is.
  GdkRectangle area{0, 0, 0, 0};
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

}  // namespace

std::optional<WindowPlace> read_window_place(const std::string& file, const std::string& label) {
  GKeyFile* keys = g_key_file_new();
  std::optional<WindowPlace> found;
  if (g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
    bool ok = true;
    WindowPlace place;
    place.x = number(keys, label, "x", ok);
    place.y = number(keys, label, "y", ok);
    place.width = number(keys, label, "width", ok);
    place.height = number(keys, label, "height", ok);
    // A missing flag reads as false and does not reject the place, unlike a missing number.
    place.maximized = g_key_file_get_boolean(keys, label.c_str(), "maximized", nullptr);
    // Only the size has to be positive; x and y may be negative on a monitor left of or above the
    // origin.
    if (ok && place.width > 0 && place.height > 0) found = place;
  }
  g_key_file_free(keys);
  return found;
}

bool write_window_place(const std::string& file, const std::string& label, const WindowPlace& place) {
  GKeyFile* keys = g_key_file_new();
  // Loading first keeps the groups of other labels. A failure is ignored: on a first run there is
  // no file, and the keys start out empty.
  g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
  g_key_file_set_integer(keys, label.c_str(), "x", place.x);
  g_key_file_set_integer(keys, label.c_str(), "y", place.y);
  g_key_file_set_integer(keys, label.c_str(), "width", place.width);
  g_key_file_set_integer(keys, label.c_str(), "height", place.height);
  g_key_file_set_boolean(keys, label.c_str(), "maximized", place.maximized);
  // Saving does not create folders, so the folder is made first, open to this user only. If that
  // fails, the save fails too and the result tells it.
  gchar* folder = g_path_get_dirname(file.c_str());
  g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  // Written beside the file and renamed over it: a crash leaves the old place or the new one.
  bool written = g_key_file_save_to_file(keys, file.c_str(), nullptr);
  g_key_file_free(keys);
  return written;
}

WindowPlace fit_into(WindowPlace place, const GdkRectangle& area, int min_width, int min_height) {
  if (area.width <= 0 || area.height <= 0) return place;
  // The inner min keeps the lower bound from passing the upper one, as std::clamp requires: a
  // minimum of 1000 in an area 800 wide gives 800.
  place.width = std::clamp(place.width, std::min(min_width, area.width), area.width);
  place.height = std::clamp(place.height, std::min(min_height, area.height), area.height);
  // The size is settled first because the range for the position depends on it. In an area 1920
  // wide starting at 0, a window 800 wide at x 1700 moves to 1120.
  place.x = std::clamp(place.x, area.x, area.x + area.width - place.width);
  place.y = std::clamp(place.y, area.y, area.y + area.height - place.height);
  return place;
}

std::string window_place_file() {
  // The program name must be set by now: a null one would end the argument list early.
  gchar* path = g_build_filename(g_get_user_data_dir(), g_get_prgname(), "window-place", nullptr);
  std::string file(path);
  g_free(path);
  return file;
}

void keep_window_place(GtkWindow* window, const std::string& file, const std::string& label, int min_width,
                       int min_height) {
  auto* keeper = new Keeper{file, label, {}, 0};
  if (auto kept = read_window_place(file, label)) {
    keeper->place = fit_into(*kept, work_area_near(window, *kept), min_width, min_height);
    const WindowPlace& place = keeper->place;
    // Size and position are set before maximizing, so the window has a normal place to return to
    // when restored.
    gtk_window_set_default_size(window, place.width, place.height);
    gtk_window_move(window, place.x, place.y);
    if (place.maximized) gtk_window_maximize(window);
  }
  // The window owns the Keeper from here on. Its cleanup also removes a pending timer, whose
  // callback would otherwise run with a window that is gone.
  g_object_set_data_full(G_OBJECT(window), kKeeperKey, keeper, [](gpointer data) {
    auto* keeper = static_cast<Keeper*>(data);
    if (keeper->timer) g_source_remove(keeper->timer);
    delete keeper;
  });
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), nullptr);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), nullptr);
  g_signal_connect(window, "unmap", G_CALLBACK(on_unmap), nullptr);
}

}  // namespace shell
