// The file chooser that saving asks with, driven by real keys as its user would: found among
// the program's windows, given the pointer (a display without a window manager gives the
// keyboard to the window under it) and answered.
#pragma once

#include "real_input.h"

namespace features {

// The program's shown window of this type, or null.
inline GtkWindow* shown_window_of(GType type) {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next)
    if (G_TYPE_CHECK_INSTANCE_TYPE(it->data, type) && gtk_widget_get_mapped(GTK_WIDGET(it->data))) found = GTK_WINDOW(it->data);
  g_list_free(windows);
  return found;
}

inline GtkWindow* shown_chooser() { return shown_window_of(GTK_TYPE_FILE_CHOOSER_DIALOG); }
// The chooser's own question before it replaces a file.
inline GtkWindow* shown_confirmation() { return shown_window_of(GTK_TYPE_MESSAGE_DIALOG); }

// Waits for a window that `find` answers, and until it has the keyboard.
template <class Find>
::testing::AssertionResult wait_keyboard_in(Harness& h, Find find, const char* what) {
  GtkWindow* window = nullptr;
  if (!h.wait_until([&] { return (window = find()) != nullptr; }, 10s))
    return ::testing::AssertionFailure() << "no " << what << " showed";
  for (int attempt = 0; attempt < 20 && !gtk_window_is_active(window); ++attempt) {
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &x, &y);
    int width = gtk_widget_get_allocated_width(GTK_WIDGET(window));
    int height = gtk_widget_get_allocated_height(GTK_WIDGET(window));
    // Left of the middle: the chooser's list of places, which a pointer resting there leaves alone.
    if (!xdotool("mousemove " + std::to_string(x + width / 8 + attempt % 2) + " " + std::to_string(y + height / 2)))
      return ::testing::AssertionFailure() << "xdotool failed";
    h.wait_until([&] { return gtk_window_is_active(window); }, 500ms);
  }
  if (!gtk_window_is_active(window)) return ::testing::AssertionFailure() << "the " << what << " never took the keyboard";
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult chooser_has_keyboard(Harness& h) {
  return wait_keyboard_in(h, shown_chooser, "file chooser");
}

// The name the chooser offers, as it opened.
inline std::string chooser_name() {
  GtkWindow* chooser = shown_chooser();
  if (!chooser) return "";
  char* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
  std::string text = name ? name : "";
  g_free(name);
  return text;
}

inline std::string chooser_folder() {
  GtkWindow* chooser = shown_chooser();
  char* folder = chooser ? gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser)) : nullptr;
  std::string text = folder ? folder : "";
  g_free(folder);
  return text;
}

// Real keys into the chooser (xdotool key names, or a name to type over the offered one),
// then waits until the chooser, or its question, is gone.
inline ::testing::AssertionResult press_in_chooser(Harness& h, const std::string& keys) {
  if (auto ready = chooser_has_keyboard(h); !ready) return ready;
  if (!xdotool("key --clearmodifiers " + keys)) return ::testing::AssertionFailure() << "xdotool failed";
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult type_name_in_chooser(Harness& h, const std::string& name) {
  if (auto ready = chooser_has_keyboard(h); !ready) return ready;
  if (!xdotool("key --clearmodifiers ctrl+a") || !xdotool("type --delay 20 " + name))
    return ::testing::AssertionFailure() << "xdotool failed";
  if (!h.wait_until([&] { return chooser_name() == name; }, 5s))
    return ::testing::AssertionFailure() << "the chooser shows the name " << chooser_name();
  return press_in_chooser(h, "Return");
}

inline bool chooser_gone(Harness& h) {
  return h.wait_until([] { return shown_chooser() == nullptr && shown_confirmation() == nullptr; }, 10s);
}

}  // namespace features
