// The window and its own web view, the chrome's document: made, kept on the shell's content,
// closed at the application's word, and brought back when its engine process ends.
#include <chrono>
#include <deque>

#include "fullscreen/fullscreen.h"
#include "shell/app_impl.h"
#include "shell/child_policy.h"
#include "shell/chrome_picture.h"
#include "shell/held_keys.h"
#include "shell/injected_script.h"
#include "shell/key_translator.h"
#include "shell/layout.h"
#include "shell/view_record.h"
#include "shell/window.h"
#include "shell/window_place.h"

namespace shell {
namespace {

// Loads the shell's own content into the window's view; only such a load may navigate it.
void load_own_content(WebKitWebView* native, const std::string& uri) {
  record_of(native).own_load = uri;
  webkit_web_view_load_uri(native, uri.c_str());
}

// The chrome's view never leaves the shell's own content, and goes nowhere else within it but
// where the shell sends it or reloads it: a dropped address starts a navigation that the engine
// describes like the shell's own first load.
bool own_navigation(WebKitWebView* native, WebKitPolicyDecision* decision) {
  std::string uri = action_uri(decision);
  if (uri.rfind(std::string(kAppOrigin) + "/", 0) != 0) return false;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD) return true;
  std::optional<std::string>& expected = record_of(native).own_load;
  if (!expected || uri != *expected) return false;
  expected.reset();
  return true;
}

gboolean on_shell_policy(WebKitWebView* native, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own_navigation(native, decision)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* refuse_window(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

constexpr const char* kDrawnKey = "varnelle-window-drawn";
// How long the chrome's document waits for the window's first frame at most: a window the
// window manager keeps unmapped, or a slow display, must not hold the chrome back.
constexpr guint kFirstFrameWaitMs = 100;

// Turns the loop until the window has drawn its first frame and sent it to the display, or
// until the wait is over. Answers whether the window is still there.
bool await_first_frame(GtkWidget* window) {
  bool waited_out = false;
  guint timer = g_timeout_add(kFirstFrameWaitMs, +[](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &waited_out);
  GtkWidget* watched = window;  // cleared if the window goes meanwhile
  g_object_add_weak_pointer(G_OBJECT(watched), reinterpret_cast<gpointer*>(&watched));
  while (!waited_out && watched && !g_object_get_data(G_OBJECT(watched), kDrawnKey)) g_main_context_iteration(nullptr, TRUE);
  if (!waited_out) g_source_remove(timer);
  if (!watched) return false;
  g_object_remove_weak_pointer(G_OBJECT(watched), reinterpret_cast<gpointer*>(&watched));
  gdk_display_flush(gtk_widget_get_display(watched));
  return true;
}

gboolean on_first_draw(GtkWidget* window, cairo_t*, gpointer data) {
  g_object_set_data(G_OBJECT(window), kDrawnKey, GINT_TO_POINTER(1));
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(on_first_draw), data);
  static_cast<AppImpl*>(data)->window_drawn(window);
  return FALSE;
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  AppImpl* app = record_of(view).app;
  app->handle_bridge_message(view, message, reply);
  return TRUE;
}

gboolean on_shell_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  static_cast<AppImpl*>(data)->remember_press(event);
  if (ViewRef view = ref_from(widget)) view->input().last_press = UserInput::Clock::now();
  return FALSE;
}

gboolean on_shell_release(GtkWidget* widget, GdkEventButton*, gpointer) {
  if (ViewRef view = ref_from(widget)) view->input().last_release = UserInput::Clock::now();
  return FALSE;
}

gboolean on_window_delete(GtkWidget* window, GdkEvent*, gpointer data) {
  return static_cast<AppImpl*>(data)->request_close(window) ? TRUE : FALSE;
}

void on_document_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
  static_cast<AppImpl*>(data)->recover_document(view);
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
  keep_window_place(GTK_WINDOW(window), window_place_file(), config.label, static_cast<int>(config.min_width),
                    static_cast<int>(config.min_height));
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

  WebKitWebView* native = with_key_translator_released(
      [manager] { return WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(manager)); });
  g_object_unref(manager);
  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(native, &clear);
  settle_chrome_settings(native);
  record_of(native).app = this;
  g_signal_connect(manager, "script-message-with-reply-received::varnelle", G_CALLBACK(on_bridge_message), native);
  g_signal_connect(native, "decide-policy", G_CALLBACK(on_shell_policy), nullptr);
  g_signal_connect(native, "create", G_CALLBACK(refuse_window), nullptr);
  g_signal_connect(native, "load-changed", G_CALLBACK(on_any_load), this);
  // The chrome's view fills the window, which opens at its kept place's size or the configured one.
  int width = 0, height = 0;
  gtk_window_get_default_size(GTK_WINDOW(window), &width, &height);
  keep_chrome_picture(GTK_OVERLAY(overlay), native, picture_setup(config.label),
                      current_picture_key(config_.version, width, height));
  hold_keys_while_loading(native);
  g_signal_connect(native, "button-press-event", G_CALLBACK(on_shell_press), this);
  g_signal_connect(native, "button-release-event", G_CALLBACK(on_shell_release), nullptr);
  g_signal_connect(native, "destroy", G_CALLBACK(on_view_destroy), nullptr);
  g_signal_connect(native, "web-process-terminated", G_CALLBACK(on_document_process_ended), this);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_window_delete), this);
  if (instance_ && instance_->application()) gtk_window_set_application(GTK_WINDOW(window), instance_->application());
  enable_edge_resize(window, GTK_WIDGET(native));
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(native));

  auto view = std::make_shared<WebView>(config.label, gui_);
  view->attach(native);
  keep_ref(native, view);
  register_view(view);
  windows_[config.label] = window;
  overlays_[config.label] = overlay;
  ++open_windows_;
  // The window manager's close waits, like the chrome's, until the page views may go.
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
                     if (window_settled(widget)) return FALSE;
                     destroy_window(widget);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                     auto* app = static_cast<AppImpl*>(data);
                     app->forget_window(widget);
                   }),
                   this);

  g_signal_connect_after(window, "draw", G_CALLBACK(on_first_draw), this);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(native));
  // Requesting the document starts the chrome's engine process, which blocks this thread for a
  // while (bubblewrap, the bus proxy): the window's first frame, the last run's picture of the
  // chrome, is put on screen before that. Keys typed meanwhile are held by the view.
  if (!await_first_frame(window)) return;
  load_own_content(native, std::string(kAppOrigin) + "/" + config.content);
}

// The first page the user asks for finds its engine process already started: the window's
// spare is made as soon as the window has drawn itself (the chrome's picture), at the first
// idle moment after the chrome's document was requested, not after that document has loaded.
void AppImpl::window_drawn(GtkWidget* window) {
  for (const auto& [label, known] : windows_)
    if (known == window) schedule_spare(label, 0);
}

PictureSetup AppImpl::picture_setup(const std::string& window_label) const {
  const ChromePictureConfig& picture = config_.chrome_picture;
  if (picture.folder.empty()) return {};
  return {picture_file(picture.folder, window_label), picture.survey_script, picture.watch_script, launched_blank_};
}

void AppImpl::forget_window(GtkWidget* window) {
  if (auto timer = close_timers_.find(window); timer != close_timers_.end()) {
    g_source_remove(timer->second);
    close_timers_.erase(timer);
  }
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->second != window) continue;
    forget_spare(it->first);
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

bool AppImpl::owns_window(GtkWidget* window) const {
  for (const auto& [label, own] : windows_)
    if (own == window) return true;
  return false;
}

namespace {

// How long a window asked to close waits for its application before it closes anyway.
constexpr guint kCloseGraceSeconds = 2;
// A document whose engine process keeps ending is given up after this many ends per minute.
constexpr size_t kRecoveriesPerMinute = 3;

}  // namespace

bool AppImpl::request_close(GtkWidget* window) {
  if (close_timers_.contains(window)) return false;  // asked again: close now
  std::string label;
  for (const auto& [name, known] : windows_)
    if (known == window) label = name;
  ViewRef view = label.empty() ? nullptr : find(label);
  if (!close_request_ || !view || !close_request_(*this, *view)) return false;
  close_later(window);
  return true;
}

void AppImpl::close_later(GtkWidget* window) {
  struct Pending {
    AppImpl* app;
    GtkWidget* window;
  };
  guint timer = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, kCloseGraceSeconds,
      +[](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        pending->app->close_timers_.erase(pending->window);
        destroy_window(pending->window);  // still open: forget_window removes this timer otherwise
        return G_SOURCE_REMOVE;
      },
      new Pending{this, window}, [](gpointer data) { delete static_cast<Pending*>(data); });
  close_timers_[window] = timer;
}

const WindowConfig* AppImpl::window_config(const std::string& label) const {
  for (const auto& window : config_.windows)
    if (window.label == label) return &window;
  return nullptr;
}

void AppImpl::recover_document(WebKitWebView* native) {
  ViewRef view = ref_of(native);
  const WindowConfig* config = view ? window_config(view->label()) : nullptr;
  if (!config) return;
  subscriptions_.erase(view->label());  // the document that listened is gone
  auto now = std::chrono::steady_clock::now();
  auto& ends = recoveries_[view->label()];
  while (!ends.empty() && now - ends.front() > std::chrono::minutes(1)) ends.pop_front();
  if (ends.size() >= kRecoveriesPerMinute) {
    // Given up: the window manager's own frame keeps the window closable.
    if (GtkWidget* window = window_of(view)) gtk_window_set_decorated(GTK_WINDOW(window), TRUE);
    return;
  }
  ends.push_back(now);
  load_own_content(native, std::string(kAppOrigin) + "/" + config->content + "#recovered");
}

}  // namespace shell
