// Creating the shell's web views and wiring their engine signals.
#include "shell/app_impl.h"
#include "shell/injected_script.h"
#include "shell/layout.h"
#include "shell/window.h"

namespace shell {
namespace {

constexpr const char* kRefKey = "varnelle-view-ref";
constexpr const char* kHooksKey = "varnelle-hooks";

void keep_ref(WebKitWebView* native, const ViewRef& view) {
  g_object_set_data_full(G_OBJECT(native), kRefKey, new ViewRef(view),
                         [](gpointer data) { delete static_cast<ViewRef*>(data); });
}

ViewRef ref_from(gpointer native) {
  auto* ref = static_cast<ViewRef*>(g_object_get_data(G_OBJECT(native), kRefKey));
  return ref ? *ref : nullptr;
}

std::string action_uri(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  return uri ? uri : "";
}

// ---- the window's own web view ----

gboolean on_shell_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The chrome's view never leaves the shell's own content.
  std::string prefix = std::string(kAppOrigin) + "/";
  if (action_uri(decision).rfind(prefix, 0) == 0) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* refuse_window(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  auto* app = static_cast<AppImpl*>(g_object_get_data(G_OBJECT(view), "varnelle-app"));
  app->handle_bridge_message(view, message, reply);
  return TRUE;
}

gboolean on_shell_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  static_cast<AppImpl*>(data)->remember_press(event);
  return FALSE;
}

void on_any_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* app = static_cast<AppImpl*>(data);
  if (event == WEBKIT_LOAD_STARTED) app->notify_load(view, LoadPhase::started);
  if (event == WEBKIT_LOAD_FINISHED) app->notify_load(view, LoadPhase::finished);
}

// ---- child web views ----

gboolean on_child_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  std::string uri = action_uri(decision);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    if (hooks->new_window) hooks->new_window(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (hooks->navigation && hooks->navigation(uri)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// A script's window.open() reaches "create" without a policy decision first.
GtkWidget* on_child_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (hooks->new_window && uri && *uri) hooks->new_window(uri);
  return nullptr;
}

constexpr const char* kCommittedKey = "varnelle-load-committed";

void on_child_load(WebKitWebView* native, WebKitLoadEvent event, gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  // A load that never commits (an HTTP 204, a refused or failed request) also "finishes";
  // reporting that would name the old page as the outcome of the new load.
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED)
    g_object_set_data(G_OBJECT(native), kCommittedKey, GINT_TO_POINTER(event == WEBKIT_LOAD_COMMITTED));
  if (event == WEBKIT_LOAD_FINISHED && !g_object_get_data(G_OBJECT(native), kCommittedKey)) return;
  if (!hooks->load || (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED)) return;
  ViewRef view = ref_from(native);
  const char* uri = webkit_web_view_get_uri(native);
  if (!view || !uri) return;
  hooks->load(*view, uri, event == WEBKIT_LOAD_COMMITTED ? LoadMoment::committed : LoadMoment::finished);
}

void on_child_title(WebKitWebView* native, GParamSpec*, gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  ViewRef view = ref_from(native);
  if (!hooks->title || !view) return;
  const char* title = webkit_web_view_get_title(native);
  hooks->title(*view, title ? title : "");
}

// Presses and keys reach the view's widget before the page: they are the user's own, and the
// browser's keys are taken here so that no page can keep them.
gboolean on_child_press(GtkWidget* widget, GdkEventButton* event, gpointer) {
  ViewRef view = ref_from(widget);
  if (!view || event->type != GDK_BUTTON_PRESS) return FALSE;
  auto now = UserInput::Clock::now();
  view->input().last_gesture = now;
  if (event->button == GDK_BUTTON_SECONDARY) view->input().last_secondary_press = now;
  return FALSE;
}

gboolean on_child_key(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  ViewRef view = ref_from(widget);
  if (!view) return FALSE;
  if (!event->is_modifier) view->input().last_gesture = UserInput::Clock::now();
  if (!hooks->key) return FALSE;
  KeyPress key;
  key.keyval = gdk_keyval_to_lower(event->keyval);
  key.ctrl = (event->state & GDK_CONTROL_MASK) != 0;
  key.shift = (event->state & GDK_SHIFT_MASK) != 0;
  key.alt = (event->state & GDK_MOD1_MASK) != 0;
  return hooks->key(*view, key) ? TRUE : FALSE;
}

gboolean on_child_focus(GtkWidget* widget, GdkEventFocus*, gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  ViewRef view = ref_from(widget);
  if (view && hooks->focus) hooks->focus(*view);
  return FALSE;
}

void on_view_destroy(GtkWidget* widget, gpointer) {
  if (ViewRef view = ref_from(widget)) view->detach();
}

// The chrome is a flat document of boxes, text and small images: painted without the
// compositor it keeps no GL context or layer buffers in its engine process, and its
// animation frames do not wait on one.
void settle_chrome_settings(WebKitWebView* native) {
  WebKitSettings* settings = webkit_web_view_get_settings(native);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace

void AppImpl::open_window(const WindowConfig& config) {
  GtkWidget* window = make_window(config, config_.window_icon_rgba, config_.window_icon_size);
  GtkWidget* overlay = gtk_overlay_new();
  manage_overlay(GTK_OVERLAY(overlay));
  gtk_container_add(GTK_CONTAINER(window), overlay);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  std::string script(injected_script());
  WebKitUserScript* injected = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, injected);
  webkit_user_script_unref(injected);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "varnelle", nullptr);

  auto* native = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(manager));
  g_object_unref(manager);
  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(native, &clear);
  settle_chrome_settings(native);
  g_object_set_data(G_OBJECT(native), "varnelle-app", this);
  g_signal_connect(manager, "script-message-with-reply-received::varnelle", G_CALLBACK(on_bridge_message), native);
  g_signal_connect(native, "decide-policy", G_CALLBACK(on_shell_policy), nullptr);
  g_signal_connect(native, "create", G_CALLBACK(refuse_window), nullptr);
  g_signal_connect(native, "load-changed", G_CALLBACK(on_any_load), this);
  g_signal_connect(native, "button-press-event", G_CALLBACK(on_shell_press), this);
  g_signal_connect(native, "destroy", G_CALLBACK(on_view_destroy), nullptr);
  enable_edge_resize(window, GTK_WIDGET(native));
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(native));

  auto view = std::make_shared<WebView>(config.label, gui_);
  view->attach(native);
  keep_ref(native, view);
  register_view(view);
  windows_[config.label] = window;
  overlays_[config.label] = overlay;
  ++open_windows_;
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                     auto* app = static_cast<AppImpl*>(data);
                     app->forget_window(widget);
                   }),
                   this);

  webkit_web_view_load_uri(native, (std::string(kAppOrigin) + "/" + config.content).c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(native));
}

void AppImpl::forget_window(GtkWidget* window) {
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->second != window) continue;
    overlays_.erase(it->first);
    windows_.erase(it);
    break;
  }
  {
    // Every web view of that window went with it.
    std::lock_guard lock(registry_mutex_);
    for (auto it = registry_.begin(); it != registry_.end();) {
      WebView& view = *it->second;
      bool gone = !view.alive() || gtk_widget_get_toplevel(GTK_WIDGET(view.native())) == window;
      it = gone ? registry_.erase(it) : std::next(it);
    }
  }
  if (--open_windows_ == 0 && gtk_main_level() > 0) gtk_main_quit();
}

ViewRef AppImpl::create_child(const std::string& window_label, const ChildSpec& spec, std::string& error) {
  auto overlay = overlays_.find(window_label);
  if (overlay == overlays_.end()) {
    error = "No window is labelled " + window_label + ".";
    return nullptr;
  }
  auto view = std::make_shared<WebView>(spec.label, gui_);
  if (!register_view(view)) {
    error = "A web view labelled " + spec.label + " already exists.";
    return nullptr;
  }
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  if (!spec.init_script.empty()) {
    WebKitUserScript* script = webkit_user_script_new(spec.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  auto* native = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(manager));
  g_object_unref(manager);
  auto* hooks = new ChildHooks(spec.hooks);
  g_object_set_data_full(G_OBJECT(native), kHooksKey, hooks, [](gpointer d) { delete static_cast<ChildHooks*>(d); });
  g_signal_connect(native, "decide-policy", G_CALLBACK(on_child_policy), hooks);
  g_signal_connect(native, "create", G_CALLBACK(on_child_create), hooks);
  g_signal_connect(native, "load-changed", G_CALLBACK(on_child_load), hooks);
  g_signal_connect(native, "load-changed", G_CALLBACK(on_any_load), this);
  g_signal_connect(native, "notify::title", G_CALLBACK(on_child_title), hooks);
  g_signal_connect(native, "button-press-event", G_CALLBACK(on_child_press), nullptr);
  g_signal_connect(native, "key-press-event", G_CALLBACK(on_child_key), hooks);
  g_signal_connect(native, "focus-in-event", G_CALLBACK(on_child_focus), hooks);
  g_signal_connect(native, "destroy", G_CALLBACK(on_view_destroy), nullptr);
  view->attach(native);
  keep_ref(native, view);
  place_child(GTK_WIDGET(native), {spec.x, spec.y, spec.width, spec.height});
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay->second), GTK_WIDGET(native));
  webkit_web_view_load_uri(native, spec.url.c_str());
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
