// What the shell keeps about each of its engine views: one typed record on the native object,
// so that the engine's signals find the view's handle, hooks and state. Internal to the shell
// layer. GUI thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <optional>
#include <string>

#include "shell/web_view.h"

namespace shell {

class AppImpl;

// What a child view's downloads are judged by: the start of its latest navigation, and the
// addresses its response decisions let download that the engine has not started yet.
struct DownloadGate {
  std::optional<NavigationStart> navigation;
  std::deque<std::string> granted;
};

struct ViewRecord {
  ViewRef view;  // the handle, once the view is registered
  // The window's own view.
  AppImpl* app = nullptr;               // whose bridge its messages go to
  std::optional<std::string> own_load;  // the one load of the shell's content it may follow next
  // Child views.
  std::optional<ChildHooks> hooks;
  DownloadGate downloads;
  // The view's address changes as soon as a load starts; a request belongs to the document
  // that is still shown until the next one commits.
  std::string committed_uri;
  bool load_committed = false;  // the current load has committed and not failed since
  // The text selected in the page when the user last opened its context menu, as the
  // frames' own script world reported it just before the menu.
  std::string menu_selection;
  std::chrono::steady_clock::time_point menu_selection_at{};
};

// The view's record, made on first use; it lives as long as the native view.
ViewRecord& record_of(WebKitWebView* native);
// The record of a view the shell made, or null.
ViewRecord* find_record(gpointer native);

// The view's handle, kept in its record.
void keep_ref(WebKitWebView* native, const ViewRef& view);
// The handle of a native view; null for a view the shell did not make (or no longer knows).
ViewRef ref_from(gpointer native);

// Keeps a child view's hooks in its record and answers them; they live as long as the view.
ChildHooks* keep_child_hooks(WebKitWebView* native, const ChildHooks& hooks);
// The hooks the child view was created with; null for any other web view.
ChildHooks* child_hooks(WebKitWebView* native);

// Signal handlers every web view of the shell has: its load phases reach the app (`data`),
// and its end denies what its page still asked and detaches the handle.
void on_any_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
void on_view_destroy(GtkWidget* widget, gpointer);

}  // namespace shell
