// Child web views: made (or taken over from the window's spare) and wired to their hooks.
#include "fullscreen/fullscreen.h"
#include "loads/load_failure.h"
#include "shell/app_impl.h"
#include "shell/child_history.h"
#include "shell/child_input.h"
#include "shell/child_page.h"
#include "shell/child_policy.h"
#include "shell/layout.h"
#include "shell/view_record.h"
#include "spare/spare.h"

#include <algorithm>

namespace shell {
namespace {

void load_first(WebKitWebView* native, const ChildSpec& spec, bool restored) {
  if (restored) {
    load_current_entry(native);
    return;
  }
  if (!spec.plain_text) {
    webkit_web_view_load_uri(native, spec.url.c_str());
    return;
  }
  GBytes* text = g_bytes_new(spec.plain_text->data(), spec.plain_text->size());
  const char* encoding = spec.encoding.empty() ? "UTF-8" : spec.encoding.c_str();
  webkit_web_view_load_bytes(native, text, "text/plain", encoding, spec.url.c_str());
  g_bytes_unref(text);
}

// A new view holding the tab's stored back and forward list when it can be restored; a view
// that took part of a list it then refused goes, for one that has none.
WebKitWebView* new_native_with_history(const ChildSpec& spec, bool& restored) {
  WebKitWebView* native = new_child_native(spec.init_script, spec.frame_script);
  auto keep = spec.keep_entry ? spec.keep_entry : [](const std::string&) { return true; };
  restored = restore_history(native, *spec.history, spec.url, keep);
  if (restored) return native;
  g_object_ref_sink(native);
  gtk_widget_destroy(GTK_WIDGET(native));
  g_object_unref(native);
  return new_child_native(spec.init_script, spec.frame_script);
}

WebKitWebView* new_native(const ChildSpec& spec, bool& restored) {
  restored = false;
  if (spec.plain_text) return new_scriptless_native();
  if (spec.history) return new_native_with_history(spec, restored);
  return new_child_native(spec.init_script, spec.frame_script);
}

}  // namespace

std::size_t AppImpl::child_count() const {
  std::lock_guard lock(registry_mutex_);
  std::size_t count = 0;
  for (const auto& [label, view] : registry_) count += windows_.contains(label) ? 0 : 1;
  return count;
}

bool AppImpl::child_fits(std::string& error) const {
  if (config_.max_child_views == 0 || child_count() < config_.max_child_views) return true;
  error = "No more web views can be opened: each takes a display connection of its own.";
  return false;
}

ViewRef AppImpl::register_child(const std::string& label, std::string& error) {
  auto view = std::make_shared<WebView>(label, gui_);
  if (register_view(view)) return view;
  error = "A web view labelled " + label + " already exists.";
  return nullptr;
}

void AppImpl::wire_child(WebKitWebView* native, const ViewRef& view, const ChildHooks& spec_hooks) {
  ChildHooks* hooks = keep_child_hooks(native, spec_hooks);
  // Handlers of one signal run in the order connected: the page's own load handler sees a
  // load before the app does, and the failure watch after both.
  wire_child_policy(native, hooks);
  watch_child_page(native, hooks);
  g_signal_connect(native, "load-changed", G_CALLBACK(on_any_load), this);
  watch_child_input(native, hooks);
  g_signal_connect(native, "destroy", G_CALLBACK(on_view_destroy), nullptr);
  wire_child_fullscreen(*this, native, hooks);
  view->attach(native);
  keep_ref(native, view);
  watch_failures(native, [native, hooks, weak = std::weak_ptr<WebView>(view)](const LoadFailure& failure) {
    // A load that failed after committing must not then be reported as finished.
    record_of(native).load_committed = false;
    ViewRef failed = weak.lock();
    if (failed && hooks->failed) hooks->failed(*failed, failure);
  });
}

ViewRef AppImpl::create_child(const std::string& window_label, const ChildSpec& spec, std::string& error) {
  auto overlay = overlays_.find(window_label);
  if (overlay == overlays_.end()) {
    error = "No window is labelled " + window_label + ".";
    return nullptr;
  }
  if (!child_fits(error)) return nullptr;
  ViewRef view = register_child(spec.label, error);
  if (!view) return nullptr;
  // The spare has loaded its empty document: a list is restored only into a view that loaded nothing.
  WebKitWebView* native = spec.plain_text || spec.history ? nullptr : take_spare(window_label, spec);
  bool warm = native != nullptr, restored = false;
  if (!warm) native = new_native(spec, restored);
  wire_child(native, view, spec.hooks);
  place_child(GTK_WIDGET(native), {spec.x, spec.y, spec.width, spec.height});
  if (!warm) gtk_overlay_add_overlay(GTK_OVERLAY(overlay->second), GTK_WIDGET(native));
  load_first(native, spec, restored);
  schedule_spare_after_load(window_label, native);
  return view;
}

ViewRef AppImpl::add_popup(const ViewRef& opener, ChildSpec spec, std::string& error) {
  GtkWidget* overlay = opener && opener->alive() ? gtk_widget_get_parent(GTK_WIDGET(opener->native())) : nullptr;
  bool in_window = std::any_of(overlays_.begin(), overlays_.end(), [overlay](const auto& entry) { return entry.second == overlay; });
  if (!in_window) {
    error = "The page that opens the window is gone.";
    return nullptr;
  }
  if (!child_fits(error)) return nullptr;
  ViewRef view = register_child(spec.label, error);
  if (!view) return nullptr;
  // The engine loads the pop-up's first document itself, as the opener's page asked.
  WebKitWebView* native = new_child_native(spec.init_script, spec.frame_script, opener->native());
  wire_child(native, view, spec.hooks);
  place_child(GTK_WIDGET(native), {spec.x, spec.y, spec.width, spec.height});
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), GTK_WIDGET(native));
  gtk_widget_hide(GTK_WIDGET(native));
  return view;
}

asio::awaitable<Result<ViewRef>> AppImpl::add_child(std::string window, ChildSpec spec) {
  // Nothing with a destructor is built inside a co_await expression: GCC 12 mishandles such
  // temporaries in coroutines.
  auto request = std::make_shared<std::pair<std::string, ChildSpec>>(std::move(window), std::move(spec));
  std::function<std::optional<Created>()> step = [this, request]() -> std::optional<Created> {
    Created result;
    result.view = create_child(request->first, request->second, result.error);
    return result;
  };
  auto created = co_await await_gui<Created>(*gui_, std::move(step));
  if (!created) co_return Failure{created.error()};
  if (!created.value().view) co_return fail(created.value().error);
  co_return created.value().view;
}

}  // namespace shell
