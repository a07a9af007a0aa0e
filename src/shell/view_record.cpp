#include "shell/view_record.h"

#include "loads/top_document.h"
#include "shell/app_impl.h"

namespace shell {
namespace {

constexpr const char* kRefKey = "varnelle-view-ref";
constexpr const char* kHooksKey = "varnelle-hooks";

}  // namespace

void keep_ref(WebKitWebView* native, const ViewRef& view) {
  g_object_set_data_full(G_OBJECT(native), kRefKey, new ViewRef(view),
                         [](gpointer data) { delete static_cast<ViewRef*>(data); });
}

ViewRef ref_from(gpointer native) {
  auto* ref = static_cast<ViewRef*>(g_object_get_data(G_OBJECT(native), kRefKey));
  return ref ? *ref : nullptr;
}

ChildHooks* keep_child_hooks(WebKitWebView* native, const ChildHooks& hooks) {
  auto* kept = new ChildHooks(hooks);
  g_object_set_data_full(G_OBJECT(native), kHooksKey, kept, [](gpointer d) { delete static_cast<ChildHooks*>(d); });
  return kept;
}

ChildHooks* child_hooks(WebKitWebView* native) {
  return static_cast<ChildHooks*>(g_object_get_data(G_OBJECT(native), kHooksKey));
}

void on_any_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* app = static_cast<AppImpl*>(data);
  if (event == WEBKIT_LOAD_STARTED) app->notify_load(view, LoadPhase::started);
  if (event == WEBKIT_LOAD_FINISHED) app->notify_load(view, LoadPhase::finished);
}

void on_view_destroy(GtkWidget* widget, gpointer) {
  forget_top_document(WEBKIT_WEB_VIEW(widget));
  if (ViewRef view = ref_from(widget)) {
    view->permissions().deny_all();
    view->detach();
  }
}

}  // namespace shell
