#include "spare/spare.h"

#include "shell/app_impl.h"
#include "shell/key_translator.h"

namespace shell {
namespace {

constexpr const char* kFrameWorld = "varnelle-frames";
constexpr const char* kReadyKey = "varnelle-spare-ready";
constexpr const char* kSpareKey = "varnelle-spare";

struct SpareTimer {
  AppImpl* app;
  std::string window;
};

// The page that took the window's spare (or was made without one), waiting for its first load.
struct SpareTaker {
  AppImpl* app;
  std::string window;
  gulong handler = 0;
};

void on_spare_load(WebKitWebView* native, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_object_set_data(G_OBJECT(native), kReadyKey, GINT_TO_POINTER(1));
  g_signal_handlers_disconnect_by_func(native, reinterpret_cast<gpointer>(on_spare_load), nullptr);
}

// Runs in every frame's own world, before the page's handlers: the selection as the user
// made it (a text field's too, but never a password's) goes to the shell ahead of the menu,
// which the engine opens only after the event. A page's own synthetic events do not count.
constexpr const char* kSelectionScript = R"js((() => {
  const handler = window.webkit.messageHandlers.varnelleMenuSelection;
  addEventListener("contextmenu", (event) => {
    if (!event.isTrusted) return;
    let text = "";
    try {
      const field = document.activeElement;
      if (field && field.type !== "password" && typeof field.selectionStart === "number" &&
          field.selectionEnd > field.selectionStart)
        text = field.value.slice(field.selectionStart, field.selectionEnd);
      if (!text) text = String(getSelection());
    } catch (error) {}
    handler.postMessage(text);
  }, true);
})();)js";

void add_selection_report(WebKitUserContentManager* manager) {
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kMenuSelectionHandler, kFrameWorld);
  WebKitUserScript* script = webkit_user_script_new_for_world(kSelectionScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kFrameWorld,
                                                              nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

WebKitWebView* new_scriptless_native() {
  WebKitWebView* native = with_key_translator_released([] { return WEBKIT_WEB_VIEW(webkit_web_view_new()); });
  webkit_settings_set_enable_javascript(webkit_web_view_get_settings(native), FALSE);
  return native;
}

WebKitWebView* new_child_native(const std::string& init_script, const std::string& frame_script, WebKitWebView* related) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  if (!init_script.empty()) {
    WebKitUserScript* script = webkit_user_script_new(init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  if (!frame_script.empty()) {
    WebKitUserScript* script = webkit_user_script_new_for_world(frame_script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kFrameWorld,
                                                                nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  add_selection_report(manager);
  // Only the frame scripts' world sees it: the page's own scripts cannot post to it.
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kHoverMessage, kFrameWorld);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kTypedMessage, kFrameWorld);
  // A related view would otherwise share its opener's manager, whose messages do not say which
  // view sent them: each view keeps its own.
  WebKitWebView* native = with_key_translator_released([manager, related] {
    return WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", manager, nullptr)
                                   : webkit_web_view_new_with_user_content_manager(manager));
  });
  g_object_unref(manager);
  return native;
}

WebKitWebView* new_spare_native(const std::string& init_script, const std::string& frame_script) {
  WebKitWebView* native = new_child_native(init_script, frame_script);
  g_object_set_data(G_OBJECT(native), kSpareKey, GINT_TO_POINTER(1));
  g_signal_connect(native, "load-changed", G_CALLBACK(on_spare_load), nullptr);
  // An HTML load, unlike loading about:blank itself, adds no entry to the back list.
  webkit_web_view_load_html(native, "", "about:blank");
  return native;
}

bool is_spare(WebKitWebView* view) { return g_object_get_data(G_OBJECT(view), kSpareKey) != nullptr; }

bool spare_ready(WebKitWebView* spare) { return g_object_get_data(G_OBJECT(spare), kReadyKey) != nullptr; }

WebKitWebView* AppImpl::take_spare(const std::string& window_label, const ChildSpec& spec) {
  const SpareChild& wanted = config_.spare_child;
  if (!wanted.enabled || wanted.init_script != spec.init_script || wanted.frame_script != spec.frame_script) return nullptr;
  auto found = spares_.find(window_label);
  if (found == spares_.end() || !spare_ready(found->second)) return nullptr;
  WebKitWebView* spare = found->second;
  spares_.erase(found);
  g_object_set_data(G_OBJECT(spare), kSpareKey, nullptr);
  return spare;
}

void AppImpl::schedule_spare(const std::string& window_label) {
  schedule_spare(window_label, config_.spare_child.replace_after_ms);
}

void AppImpl::schedule_spare(const std::string& window_label, guint delay_ms) {
  if (!config_.spare_child.enabled || spares_.contains(window_label) || spare_timers_.contains(window_label)) return;
  auto* timer = new SpareTimer{this, window_label};
  spare_timers_[window_label] = g_timeout_add_full(
      G_PRIORITY_LOW, delay_ms,
      [](gpointer data) -> gboolean {
        auto* timer = static_cast<SpareTimer*>(data);
        timer->app->spare_timers_.erase(timer->window);
        timer->app->prepare_spare(timer->window);
        return G_SOURCE_REMOVE;
      },
      timer, [](gpointer data) { delete static_cast<SpareTimer*>(data); });
}

// Once that page has loaded, the next spare need not wait out its delay: it is then ready long
// before the user can type another address, and never competes with the page for its load.
void AppImpl::schedule_spare_after_load(const std::string& window_label, WebKitWebView* taker) {
  schedule_spare(window_label);
  if (!spare_timers_.contains(window_label)) return;
  auto* waiting = new SpareTaker{this, window_label};
  auto loaded = +[](WebKitWebView* native, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto* taker = static_cast<SpareTaker*>(data);
    AppImpl* app = taker->app;
    std::string window = taker->window;
    g_signal_handler_disconnect(native, taker->handler);  // frees `taker`
    app->hasten_spare(window);
  };
  waiting->handler = g_signal_connect_data(taker, "load-changed", G_CALLBACK(loaded), waiting,
                                           [](gpointer data, GClosure*) { delete static_cast<SpareTaker*>(data); },
                                           GConnectFlags(0));
}

void AppImpl::hasten_spare(const std::string& window_label) {
  auto timer = spare_timers_.find(window_label);
  if (timer == spare_timers_.end()) return;
  g_source_remove(timer->second);
  spare_timers_.erase(timer);
  schedule_spare(window_label, 0);
}

void AppImpl::prepare_spare(const std::string& window_label) {
  auto overlay = overlays_.find(window_label);
  if (overlay == overlays_.end() || spares_.contains(window_label)) return;
  // The spare holds a display connection too: it leaves room for one more child made afresh.
  if (config_.max_child_views > 0 && child_count() + 2 > config_.max_child_views) return;
  const SpareChild& scripts = config_.spare_child;
  WebKitWebView* spare = new_spare_native(scripts.init_script, scripts.frame_script);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay->second), GTK_WIDGET(spare));
  spares_[window_label] = spare;
}

void AppImpl::forget_spare(const std::string& window_label) {
  spares_.erase(window_label);
  if (auto timer = spare_timers_.find(window_label); timer != spare_timers_.end()) {
    g_source_remove(timer->second);
    spare_timers_.erase(timer);
  }
}

}  // namespace shell
