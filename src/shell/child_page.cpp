/*
 * Turns the engine's signals on a child view into calls of its ChildHooks. watch_child_page
 * connects the handlers, which look the view up with ref_from and skip a hook that is unset or
 * whose view is gone. Handlers on the view itself get the hooks as their data, while those on its
 * history list and content manager get the view and find the hooks through child_hooks. The view's
 * record carries state between signals: load_committed decides whether a finish is reported, and
 * committed_uri names the document a permission request comes from.
 */
#include "shell/child_page.h"

#include "loads/load_failure.h"
#include "loads/top_document.h"
#include "shell/dialogs.h"
#include "shell/view_record.h"

namespace shell {
namespace {

// The view's address changes as soon as a load starts; a request belongs to the document
// that is still shown until the next one commits.
void remember_commit(WebKitWebView* native) {
  const char* uri = webkit_web_view_get_uri(native);
  record_of(native).committed_uri = uri ? uri : "";
  // Requests still open at a commit came from the document it replaces, so a late answer must not
  // count for the new one.
  if (ViewRef view = ref_from(native)) view->permissions().deny_all();
}

// Gives "" for a view without a record. With page A shown and a load of B started, this still
// returns A, where webkit_web_view_get_uri() would already name B.
std::string committed_uri(WebKitWebView* native) {
  ViewRecord* record = find_record(native);
  return record ? record->committed_uri : "";
}

// Every event passes note_top_load before any early return, so the record stays right even with no
// load hook set. A start clears load_committed, a commit sets it and a finish reads it: a normal
// load reports started, committed and finished, while an HTTP 204 reports only started.
void on_child_load(WebKitWebView* native, WebKitLoadEvent event, gpointer data) {
  auto* hooks = static_cast<const ChildHooks*>(data);
  // A load that never commits (an HTTP 204, a refused or failed request) also "finishes";
  // reporting that would name the old page as the outcome of the new load.
  bool kept = note_top_load(native, event);
  // A commit that note_top_load does not keep counts as none.
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED)
    record_of(native).load_committed = event == WEBKIT_LOAD_COMMITTED && kept;
  // Comes before the check of `kept`, because the shown document changes even with a commit that
  // is not reported.
  if (event == WEBKIT_LOAD_COMMITTED) remember_commit(native);
  if (!kept) return;
  if (event == WEBKIT_LOAD_FINISHED && !record_of(native).load_committed) return;
  // Without the redirect check, the choice of moment below would fall through to its last case and
  // call a redirect finished.
  if (!hooks->load || event == WEBKIT_LOAD_REDIRECTED) return;
  ViewRef view = ref_from(native);
  const char* uri = webkit_web_view_get_uri(native);
  if (!view || !uri) return;
  LoadMoment moment = event == WEBKIT_LOAD_STARTED     ? LoadMoment::started
                      : event == WEBKIT_LOAD_COMMITTED ? LoadMoment::committed
                                                       : LoadMoment::finished;
  hooks->load(*view, uri, moment);
}

void on_child_title(WebKitWebView* native, GParamSpec*, gpointer data) {
  auto* hooks = static_cast<const ChildHooks*>(data);
  ViewRef view = ref_from(native);
  if (!hooks->title || !view) return;
  const char* title = webkit_web_view_get_title(native);
  hooks->title(*view, title ? title : "");
}

gboolean on_child_print(WebKitWebView* native, WebKitPrintOperation* operation, gpointer data) {
  auto* hooks = static_cast<const ChildHooks*>(data);
  ViewRef view = ref_from(native);
  // The dialog opens only when the hook returns true. It gets a reference of its own, since the
  // engine may release the operation once the signal returns.
  if (view && hooks->print && hooks->print(*view)) open_print_dialog(native, WEBKIT_PRINT_OPERATION(g_object_ref(operation)));
  // TRUE keeps the engine from showing its own print dialog, also when the hook declined.
  return TRUE;
}

// Takes only the question asked before a page is left; FALSE leaves alerts, confirms and prompts
// to the engine.
gboolean on_child_script_dialog(WebKitWebView* native, WebKitScriptDialog* dialog, gpointer data) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
  auto* hooks = static_cast<const ChildHooks*>(data);
  ask_before_leaving(native, dialog, [native, hooks] {
    ViewRef view = ref_from(native);
    if (view && hooks->stayed) hooks->stayed(*view);
  });
  return TRUE;
}

// FALSE leaves the request to the engine, which denies it by default; that covers a kind
// permission_kind does not know, a missing hook and a view already gone. TRUE means the answer
// comes through the request object, possibly after this handler has returned.
gboolean on_child_permission(WebKitWebView* native, WebKitPermissionRequest* request, gpointer data) {
  auto* hooks = static_cast<const ChildHooks*>(data);
  ViewRef view = ref_from(native);
  auto kind = permission_kind(request);
  if (!hooks->permission || !view || !kind) return FALSE;
  auto engine = GObjectPtr<WebKitPermissionRequest>::share(request);
  hooks->permission(*view, PermissionRequest(view->permissions().next_id(), *kind, committed_uri(native), std::move(engine)));
  return TRUE;
}

// The engine reports each change of what lies under the pointer, leaving the view included.
void on_child_target(WebKitWebView* native, WebKitHitTestResult* hit, guint, gpointer data) {
  auto* hooks = static_cast<const ChildHooks*>(data);
  ViewRef view = ref_from(native);
  if (!hooks->hover || !view) return;
  // The address is read only where the hit test found a link; anything else becomes "", which
  // tells the hook that no link is under the pointer.
  const char* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
  hooks->hover(*view, link ? link : "");
}

// The engine misses the pointer's leaving after a drag from the page (the display held the
// pointer meanwhile): whatever was under it is no longer.
void on_child_pointer_gone(WebKitWebView* native, const ChildHooks* hooks) {
  ViewRef view = ref_from(native);
  if (hooks->hover && view) hooks->hover(*view, "");
}

gboolean on_child_leave(GtkWidget* widget, GdkEventCrossing* event, gpointer data) {
  // An inferior crossing means the pointer went into a child window of this widget: it is still
  // inside the view, and the hovered link stands.
  if (event->detail != GDK_NOTIFY_INFERIOR) on_child_pointer_gone(WEBKIT_WEB_VIEW(widget), static_cast<const ChildHooks*>(data));
  // FALSE lets the event go on to the engine's own handling.
  return FALSE;
}

void on_child_drag_end(GtkWidget* widget, GdkDragContext*, gpointer data) {
  on_child_pointer_gone(WEBKIT_WEB_VIEW(widget), static_cast<const ChildHooks*>(data));
}

// A frame script saw the link under the resting pointer change; judged like the engine's report.
void on_hover_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* native = static_cast<WebKitWebView*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  const ChildHooks* hooks = child_hooks(native);
  ViewRef view = ref_from(native);
  // The value comes from a script, so its type is checked first; anything but a string is dropped.
  if (!hooks || !hooks->hover || !view || !jsc_value_is_string(value)) return;
  char* link = jsc_value_to_string(value);
  hooks->hover(*view, link);
  // jsc_value_to_string returns a copy that the caller must free.
  g_free(link);
}

// The added and removed items are ignored: the hook learns only that this view's list changed.
void on_child_history(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer data) {
  auto* native = static_cast<WebKitWebView*>(data);
  const ChildHooks* hooks = child_hooks(native);
  ViewRef view = ref_from(native);
  if (hooks && hooks->history && view) hooks->history(*view);
}

// A frame script told what the user typed into its document.
void on_typed_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* native = static_cast<WebKitWebView*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  const ChildHooks* hooks = child_hooks(native);
  ViewRef view = ref_from(native);
  if (!hooks || !hooks->typed || !view || !jsc_value_is_string(value)) return;
  char* report = jsc_value_to_string(value);
  hooks->typed(*view, report);
  g_free(report);
}

// Nothing is destroyed here; closing the view is left to the hook.
void on_child_close(WebKitWebView* native, gpointer data) {
  auto* hooks = static_cast<const ChildHooks*>(data);
  ViewRef view = ref_from(native);
  if (view && hooks->close) hooks->close(*view);
}

}  // namespace

void watch_child_page(WebKitWebView* native, const ChildHooks* hooks) {
  auto* data = const_cast<ChildHooks*>(hooks);
  g_signal_connect(native, "load-changed", G_CALLBACK(on_child_load), data);
  g_signal_connect(native, "notify::title", G_CALLBACK(on_child_title), data);
  g_signal_connect(native, "print", G_CALLBACK(on_child_print), data);
  g_signal_connect(native, "script-dialog", G_CALLBACK(on_child_script_dialog), data);
  g_signal_connect(native, "permission-request", G_CALLBACK(on_child_permission), data);
  g_signal_connect(native, "mouse-target-changed", G_CALLBACK(on_child_target), data);
  g_signal_connect(native, "leave-notify-event", G_CALLBACK(on_child_leave), data);
  g_signal_connect(native, "drag-end", G_CALLBACK(on_child_drag_end), data);
  // The history list and the content manager are objects apart from the view and can outlast it
  // while someone holds a reference. g_signal_connect_object drops the handler when the view is
  // finalized, so `native` cannot dangle.
  g_signal_connect_object(webkit_web_view_get_back_forward_list(native), "changed", G_CALLBACK(on_child_history), native,
                          GConnectFlags(0));
  g_signal_connect(native, "close", G_CALLBACK(on_child_close), data);
  // The signal's detail is the message name, so on_hover_message gets only what is posted under
  // kHoverMessage.
  std::string hover_signal = std::string("script-message-received::") + kHoverMessage;
  g_signal_connect_object(webkit_web_view_get_user_content_manager(native), hover_signal.c_str(),
                          G_CALLBACK(on_hover_message), native, GConnectFlags(0));
  std::string typed_signal = std::string("script-message-received::") + kTypedMessage;
  g_signal_connect_object(webkit_web_view_get_user_content_manager(native), typed_signal.c_str(),
                          G_CALLBACK(on_typed_message), native, GConnectFlags(0));
}

}  // namespace shell
