/*
 * Stores one record on each native web view and gives access to its handle and hooks. Lookups that
 * only read leave an unknown view untouched, while the functions that store something create the
 * record first. GObject deletes the record with the native view, so pointers into it must not
 * outlive that view.
 */
#include "shell/view_record.h"

#include "loads/top_document.h"
#include "shell/app_impl.h"

namespace shell {
namespace {

constexpr const char* kRecordKey = "varnelle-view";

}  // namespace

ViewRecord& record_of(WebKitWebView* native) {
  if (ViewRecord* record = find_record(native)) return *record;
  auto* record = new ViewRecord;
  // The native object owns the record from here on.
  g_object_set_data_full(G_OBJECT(native), kRecordKey, record, [](gpointer data) { delete static_cast<ViewRecord*>(data); });
  return *record;
}

ViewRecord* find_record(gpointer native) {
  return static_cast<ViewRecord*>(g_object_get_data(G_OBJECT(native), kRecordKey));
}

void keep_ref(WebKitWebView* native, const ViewRef& view) { record_of(native).view = view; }

ViewRef ref_from(gpointer native) {
  ViewRecord* record = find_record(native);
  return record ? record->view : nullptr;
}

ChildHooks* keep_child_hooks(WebKitWebView* native, const ChildHooks& hooks) {
  // Keeping hooks again replaces the contents in place, so earlier pointers then see the new
  // hooks.
  return &record_of(native).hooks.emplace(hooks);
}

ChildHooks* child_hooks(WebKitWebView* native) {
  ViewRecord* record = find_record(native);
  return record && record->hooks ? &*record->hooks : nullptr;
}

void on_any_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* app = static_cast<AppImpl*>(data);
  if (event == WEBKIT_LOAD_STARTED) app->notify_load(view, LoadPhase::started);
  if (event == WEBKIT_LOAD_FINISHED) app->notify_load(view, LoadPhase::finished);
}

void on_view_destroy(GtkWidget* widget, gpointer) {
  // Done first, while the native view still has its record and handle.
  forget_top_document(WEBKIT_WEB_VIEW(widget));
  if (ViewRef view = ref_from(widget)) {
    view->permissions().deny_all();
    view->detach();
  }
}

}  // namespace shell
