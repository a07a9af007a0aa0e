// Full screen of a window: by its own toggle (the chrome's F11), or by a page in a child view
// through the engine's Fullscreen API. A page's full screen makes its view cover the whole
// window above the main view; hiding or closing that view, or the window's toggle, gives it up
// and the window returns to the state it had before.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace shell {

class AppImpl;
struct ChildHooks;

// Lets the page of `child` ask for full screen; the hooks decide whether it may.
void wire_child_fullscreen(AppImpl& app, WebKitWebView* child, const ChildHooks* hooks);

// Shows, hides or destroys a child view. One whose page holds the window's full screen gives it
// up first; it is hidden or destroyed once the engine has done with the change, out of sight
// meanwhile.
void show_child(GtkWidget* child);
void hide_child(GtkWidget* child);
void destroy_child(GtkWidget* child);

// Whether every child view of the window may go now; a window is destroyed only then.
bool window_settled(GtkWidget* window);
void destroy_window(GtkWidget* window);

// Gives up a page's full screen if one covers the window, else toggles the window's own.
void toggle_fullscreen(GtkWidget* window);
bool is_fullscreen(GtkWidget* window);

}  // namespace shell
