// What the shell keeps on each of its engine views, so that the engine's signals find it.
// Internal to the shell layer. GUI thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/web_view.h"

namespace shell {

// The view's handle, kept on the native object for as long as it lives.
void keep_ref(WebKitWebView* native, const ViewRef& view);
// The handle of a native view; null for a view the shell did not make (or no longer knows).
ViewRef ref_from(gpointer native);

// Keeps a child view's hooks on it and answers them; they live as long as the native view.
ChildHooks* keep_child_hooks(WebKitWebView* native, const ChildHooks& hooks);
// The hooks the child view was created with; null for any other web view.
ChildHooks* child_hooks(WebKitWebView* native);

// Signal handlers every web view of the shell has: its load phases reach the app (`data`),
// and its end denies what its page still asked and detaches the handle.
void on_any_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
void on_view_destroy(GtkWidget* widget, gpointer);

}  // namespace shell
