// Creating the shell's web views and wiring their engine signals.
#include "shell/app_impl.h"
#include "shell/dialogs.h"
#include "shell/child_view.h"
#include "shell/fullscreen.h"
#include "shell/held_keys.h"
#include "shell/injected_script.h"
#include "shell/layout.h"
#include "shell/spare.h"
#include "shell/load_failure.h"
#include "shell/top_document.h"
#include "shell/window.h"

#include <algorithm>
#include <deque>

namespace shell {
namespace {

// Each key names data that the native view owns, released when it is replaced or the view is
// finalized.
constexpr const char* kRefKey = "varnelle-view-ref";
constexpr const char* kHooksKey = "varnelle-hooks";
constexpr const char* kDownloadGateKey = "varnelle-download-gate";

// What a child view's downloads are judged by: the start of its latest navigation, and the
// addresses its response decisions let download that the engine has not started yet.
struct DownloadGate {
  // Set when a navigation is allowed, and emptied by the response that answers it.
  std::optional<NavigationStart> navigation;
  std::deque<std::string> granted;
};

// Grants the engine never took up (a load stopped at that moment) are not kept for long.
constexpr std::size_t kMaxGrants = 8;

// Creates the gate on first use, so callers need no setup step; it is deleted with the native
// view.
DownloadGate& gate_of(WebKitWebView* native) {
  auto* gate = static_cast<DownloadGate*>(g_object_get_data(G_OBJECT(native), kDownloadGateKey));
  if (!gate) {
    gate = new DownloadGate;
    g_object_set_data_full(G_OBJECT(native), kDownloadGateKey, gate, [](gpointer d) { delete static_cast<DownloadGate*>(d); });
  }
  return *gate;
}

// Stores a handle of its own on the heap; keeping another one for the same view deletes the first.
void keep_ref(WebKitWebView* native, const ViewRef& view) {
  g_object_set_data_full(G_OBJECT(native), kRefKey, new ViewRef(view),
                         [](gpointer data) { delete static_cast<ViewRef*>(data); });
}

// Null until keep_ref has run, which is why the signal handlers below check the handle before they
// use it.
ViewRef ref_from(gpointer native) {
  auto* ref = static_cast<ViewRef*>(g_object_get_data(G_OBJECT(native), kRefKey));
  return ref ? *ref : nullptr;
}

// Valid for navigation and new-window decisions, not for responses, which are a different type. A
// request without an address gives an empty string.
std::string action_uri(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  return uri ? uri : "";
}

// ---- the window's own web view ----

constexpr const char* kOwnLoadKey = "varnelle-own-load";

// Loads the shell's own content into the window's view; only such a load may navigate it.
void load_own_content(WebKitWebView* native, const std::string& uri) {
  // Stored before the load starts, because the policy question that follows compares against it.
  g_object_set_data_full(G_OBJECT(native), kOwnLoadKey, g_strdup(uri.c_str()), g_free);
  webkit_web_view_load_uri(native, uri.c_str());
}

// The chrome's view never leaves the shell's own content, and goes nowhere else within it but
// where the shell sends it or reloads it: a dropped address starts a navigation that the engine
// describes like the shell's own first load.
bool own_navigation(WebKitWebView* native, WebKitPolicyDecision* decision) {
  std::string uri = action_uri(decision);
  // The slash belongs to the test: without it, an address whose host merely begins with the same
  // text as the shell's origin would pass.
  if (uri.rfind(std::string(kAppOrigin) + "/", 0) != 0) return false;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // A reload stays on the document already shown, so it needs no expected address.
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD) return true;
  auto* expected = static_cast<const char*>(g_object_get_data(G_OBJECT(native), kOwnLoadKey));
  if (!expected || uri != expected) return false;
  // The permission is good for one navigation. Going to the same address again is refused until
  // load_own_content announces it anew.
  g_object_set_data(G_OBJECT(native), kOwnLoadKey, nullptr);
  return true;
}

// Returning FALSE leaves the decision to the engine, which goes ahead; refused navigations and
// requests for new windows are ignored here and end with TRUE.
gboolean on_shell_policy(WebKitWebView* native, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own_navigation(native, decision)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A null answer to "create" means that no window opens.
GtkWidget* refuse_window(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  // Set by open_window before the first load, so it is present by the time a page can send a
  // message.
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

// What the engine would save instead of showing: an attachment, or a type it has no viewer for.
bool engine_would_save(WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return true;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  char* disposition = nullptr;
  GHashTable* params = nullptr;
  // When this call fails it hands out neither string nor table, so there is nothing to free on
  // this path.
  if (!headers || !soup_message_headers_get_content_disposition(headers, &disposition, &params)) return false;
  bool attachment = g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  g_hash_table_unref(params);
  return attachment;
}

bool main_resource(WebKitResponsePolicyDecision* decision) {
  return webkit_response_policy_decision_is_main_frame_main_resource(decision) != FALSE;
}

// Whether the main frame may show the document it was answered with.
bool top_may_show(WebKitResponsePolicyDecision* decision, const std::string& address, const ChildHooks* hooks) {
  // Documents and resources of subframes pass here; the display hook is still asked about them.
  if (!main_resource(decision)) return true;
  return !hooks->document || hooks->document(address);
}

// A response whose redirects are known and allowed: true when it was taken, false leaves it
// to the engine's own answer.
bool answer_response(WebKitWebView* native, WebKitResponsePolicyDecision* response_decision, const ChildHooks* hooks) {
  auto* decision = WEBKIT_POLICY_DECISION(response_decision);
  DownloadGate& gate = gate_of(native);
  // A response ends the navigation it answers.
  std::optional<NavigationStart> navigation = std::exchange(gate.navigation, std::nullopt);
  ViewRef view = ref_from(native);
  const char* uri = webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response_decision));
  std::string address = uri ? uri : "";
  if (engine_would_save(response_decision)) {
    // Saving needs a live handle, a download hook and its consent. If one is missing the response
    // is dropped, never shown instead.
    if (view && hooks->download && hooks->download(*view, DownloadOffer{address, navigation, main_resource(response_decision)})) {
      // Recorded before the engine is told to download, so that take_download_grant can find the
      // address when the download starts.
      gate.granted.push_back(address);
      // A ninth grant pushes out the oldest.
      if (gate.granted.size() > kMaxGrants) gate.granted.pop_front();
      webkit_policy_decision_download(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return true;
  }
  // A missing hook permits, but a display hook that cannot be asked because the view has no handle
  // refuses.
  if (top_may_show(response_decision, address, hooks) && (!hooks->display || (view && hooks->display(*view, address))))
    return false;
  webkit_policy_decision_ignore(decision);
  return true;
}

gboolean decide_response(WebKitWebView* native, WebKitPolicyDecision* decision, const ChildHooks* hooks) {
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  // A response taken here skips the answer below. It is answered through the callback that
  // create_child gives to watch_top_document, which runs the same answer_response.
  if (judge_top_redirects(native, response_decision)) return TRUE;
  return answer_response(native, response_decision, hooks) ? TRUE : FALSE;
}

// Remembers the user's input at the start of a navigation; a redirect goes on with the
// navigation it belongs to.
void note_navigation_start(WebKitWebView* native, WebKitPolicyDecision* decision) {
  ViewRef view = ref_from(native);
  if (!view) return;
  DownloadGate& gate = gate_of(native);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // A click followed three seconds later by a redirect keeps the time and input of the click. A
  // redirect with no recorded start is recorded like a fresh navigation.
  if (gate.navigation && webkit_navigation_action_is_redirect(action)) return;
  gate.navigation = NavigationStart{view->input(), UserInput::Clock::now()};
}

// Decides each question itself, except for responses that answer_response leaves to the engine.
// Without a navigation hook every navigation is refused.
gboolean on_child_policy(WebKitWebView* native, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                         gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  // Must come before action_uri, which casts to a navigation decision that a response is not.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return decide_response(native, decision, hooks);
  std::string uri = action_uri(decision);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // The hook only learns the address; the engine's own window is refused either way.
    if (hooks->new_window) hooks->new_window(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (hooks->navigation && hooks->navigation(uri)) {
    // Noted only after consent, so a refused navigation does not overwrite the start of one still
    // under way.
    note_navigation_start(native, decision);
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
  // A window opened without an address is dropped silently, since there is nothing to hand on.
  if (hooks->new_window && uri && *uri) hooks->new_window(uri);
  return nullptr;
}

constexpr const char* kCommittedUriKey = "varnelle-committed-uri";

// The view's address changes as soon as a load starts; a request belongs to the document
// that is still shown until the next one commits.
void remember_commit(WebKitWebView* native) {
  // At commit time the view's address is that of the new document, so this is the moment to copy
  // it.
  const char* uri = webkit_web_view_get_uri(native);
  g_object_set_data_full(G_OBJECT(native), kCommittedUriKey, g_strdup(uri ? uri : ""), g_free);
  // Pending permission questions came from the document that has just been replaced.
  if (ViewRef view = ref_from(native)) view->permissions().deny_all();
}

// Empty before the first commit.
std::string committed_uri(WebKitWebView* native) {
  auto* uri = static_cast<const char*>(g_object_get_data(G_OBJECT(native), kCommittedUriKey));
  return uri ? uri : "";
}

void on_child_load(WebKitWebView* native, WebKitLoadEvent event, gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  // A load that never commits (an HTTP 204, a refused or failed request) also "finishes";
  // reporting that would name the old page as the outcome of the new load.
  bool kept = note_top_load(native, event);
  // Tracks whether the current load has put up a document the view keeps. For an HTTP 204, the
  // start clears the mark and no commit sets it, so the finish is not reported below.
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED)
    g_object_set_data(G_OBJECT(native), kLoadCommittedKey, GINT_TO_POINTER(event == WEBKIT_LOAD_COMMITTED && kept));
  // Runs even for a document the view may not keep, because it has replaced the previous one all
  // the same.
  if (event == WEBKIT_LOAD_COMMITTED) remember_commit(native);
  if (!kept) return;
  if (event == WEBKIT_LOAD_FINISHED && !g_object_get_data(G_OBJECT(native), kLoadCommittedKey)) return;
  // Redirects are no separate moment for the hook; the commit brings the final address.
  if (!hooks->load || event == WEBKIT_LOAD_REDIRECTED) return;
  ViewRef view = ref_from(native);
  const char* uri = webkit_web_view_get_uri(native);
  if (!view || !uri) return;
  // Redirects have already returned, so whatever is neither start nor commit is the finish.
  LoadMoment moment = event == WEBKIT_LOAD_STARTED     ? LoadMoment::started
                      : event == WEBKIT_LOAD_COMMITTED ? LoadMoment::committed
                                                       : LoadMoment::finished;
  hooks->load(*view, uri, moment);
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
  // GDK adds extra events for double and triple clicks after the plain presses; counting just the
  // plain ones records each physical press once.
  if (!view || event->type != GDK_BUTTON_PRESS) return FALSE;
  auto now = UserInput::Clock::now();
  view->input().last_gesture = now;
  view->input().last_press = now;
  // Kept apart from the other times, so that a press of the secondary button can be told from any
  // other.
  if (event->button == GDK_BUTTON_SECONDARY) view->input().last_secondary_press = now;
  return FALSE;
}

// A drop is the user's own act on the view as much as a press.
gboolean on_child_drop(GtkWidget* widget, GdkDragContext*, gint, gint, guint, gpointer) {
  // Counts as a gesture but not as a press. FALSE lets the drop go on to the page.
  if (ViewRef view = ref_from(widget)) view->input().last_gesture = UserInput::Clock::now();
  return FALSE;
}

gboolean on_child_key(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  ViewRef view = ref_from(widget);
  if (!view) return FALSE;
  // Holding Shift or Ctrl alone is not a gesture, though the key hook below still hears of it.
  if (!event->is_modifier) view->input().last_gesture = UserInput::Clock::now();
  if (!hooks->key) return FALSE;
  KeyPress key;
  // Lowercased so that shortcuts compare the same with Shift or Caps Lock: Ctrl+Shift+T arrives as
  // a small t with `ctrl` and `shift` set.
  key.keyval = gdk_keyval_to_lower(event->keyval);
  key.ctrl = (event->state & GDK_CONTROL_MASK) != 0;
  key.shift = (event->state & GDK_SHIFT_MASK) != 0;
  key.alt = (event->state & GDK_MOD1_MASK) != 0;
  // TRUE keeps the key from the page; FALSE lets the page have it.
  return hooks->key(*view, key) ? TRUE : FALSE;
}

gboolean on_child_focus(GtkWidget* widget, GdkEventFocus*, gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  ViewRef view = ref_from(widget);
  if (view && hooks->focus) hooks->focus(*view);
  return FALSE;
}

gboolean on_child_print(WebKitWebView* native, WebKitPrintOperation* operation, gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  ViewRef view = ref_from(native);
  // The dialog gets a reference of its own, so the operation can outlast this signal.
  if (view && hooks->print && hooks->print(*view)) open_print_dialog(native, WEBKIT_PRINT_OPERATION(g_object_ref(operation)));
  // Returned even when printing is refused, since FALSE would make the engine open its own dialog.
  return TRUE;
}

gboolean on_child_script_dialog(WebKitWebView* native, WebKitScriptDialog* dialog, gpointer data) {
  // Alerts, confirms and prompts stay with the engine; just the question before leaving a page is
  // taken over.
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
  auto* hooks = static_cast<ChildHooks*>(data);
  ask_before_leaving(native, dialog, [native, hooks] {
    // The handle is looked up when the answer comes, because the view may have been detached in
    // the meantime.
    ViewRef view = ref_from(native);
    if (view && hooks->stayed) hooks->stayed(*view);
  });
  return TRUE;
}

gboolean on_window_delete(GtkWidget* window, GdkEvent*, gpointer data) {
  // TRUE keeps the window open while the application decides; FALSE passes the event to the next
  // delete handler.
  return static_cast<AppImpl*>(data)->request_close(window) ? TRUE : FALSE;
}

void on_document_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
  static_cast<AppImpl*>(data)->recover_document(view);
}

gboolean on_child_permission(WebKitWebView* native, WebKitPermissionRequest* request, gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  ViewRef view = ref_from(native);
  auto kind = permission_kind(request);
  // Without a hook, a handle or a known kind, the engine's default answer applies.
  if (!hooks->permission || !view || !kind) return FALSE;
  auto engine = GObjectPtr<WebKitPermissionRequest>::share(request);
  // Names the document that is still shown. The view's current address may already be that of a
  // load that has not committed.
  hooks->permission(*view, PermissionRequest(view->permissions().next_id(), *kind, committed_uri(native), std::move(engine)));
  return TRUE;
}

void on_view_destroy(GtkWidget* widget, gpointer) {
  // Settles a held response while the native view and its handle can still be found.
  forget_top_document(WEBKIT_WEB_VIEW(widget));
  if (ViewRef view = ref_from(widget)) {
    // Denied before detaching, while the handle still leads to the native view.
    view->permissions().deny_all();
    view->detach();
  }
}

// The chrome is a flat document of boxes, text and small images: painted without the
// compositor it keeps no GL context or layer buffers in its engine process, and its
// animation frames do not wait on one.
void settle_chrome_settings(WebKitWebView* native) {
  WebKitSettings* settings = webkit_web_view_get_settings(native);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace

// Null for the window's own view, which never gets hooks.
ChildHooks* child_hooks(WebKitWebView* native) {
  return static_cast<ChildHooks*>(g_object_get_data(G_OBJECT(native), kHooksKey));
}

// Uses up one grant per call. An address granted twice therefore allows two downloads, and an
// unknown address none.
bool take_download_grant(WebKitWebView* native, const std::string& uri) {
  DownloadGate& gate = gate_of(native);
  auto found = std::find(gate.granted.begin(), gate.granted.end(), uri);
  if (found == gate.granted.end()) return false;
  gate.granted.erase(found);
  return true;
}

// A download that starts after this has no navigation, and so no user input, to be judged by.
void forget_navigation_start(WebKitWebView* native) { gate_of(native).navigation.reset(); }

// Builds the window from the inside out: script and message channel, web view, signal handlers,
// then the handle and the bookkeeping. The load comes after all of these, because its policy
// question and its messages rely on them.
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
  // The name must match the detail of the signal connected below, or messages reach no handler.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "varnelle", nullptr);

  auto* native = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(manager));
  // The view holds its own reference, so `manager` stays valid for the signal connection further
  // down.
  g_object_unref(manager);
  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(native, &clear);
  settle_chrome_settings(native);
  g_object_set_data(G_OBJECT(native), "varnelle-app", this);
  g_signal_connect(manager, "script-message-with-reply-received::varnelle", G_CALLBACK(on_bridge_message), native);
  g_signal_connect(native, "decide-policy", G_CALLBACK(on_shell_policy), nullptr);
  g_signal_connect(native, "create", G_CALLBACK(refuse_window), nullptr);
  g_signal_connect(native, "load-changed", G_CALLBACK(on_any_load), this);
  hold_keys_while_loading(native);
  g_signal_connect(native, "button-press-event", G_CALLBACK(on_shell_press), this);
  g_signal_connect(native, "destroy", G_CALLBACK(on_view_destroy), nullptr);
  g_signal_connect(native, "web-process-terminated", G_CALLBACK(on_document_process_ended), this);
  // Runs before the other delete handler, connected later. Its TRUE ends the emission, so that one
  // sees the event only when the application does not hold the window back.
  g_signal_connect(window, "delete-event", G_CALLBACK(on_window_delete), this);
  if (instance_ && instance_->application()) gtk_window_set_application(GTK_WINDOW(window), instance_->application());
  enable_edge_resize(window, GTK_WIDGET(native));
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(native));

  auto view = std::make_shared<WebView>(config.label, gui_);
  view->attach(native);
  // Handlers such as on_view_destroy find the handle through this.
  keep_ref(native, view);
  register_view(view);
  windows_[config.label] = window;
  overlays_[config.label] = overlay;
  ++open_windows_;
  // The window manager's close waits, like the chrome's, until the page views may go.
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
                     // A settled window takes GTK's default and is destroyed. Otherwise
                     // destroy_window takes over and the event stops here.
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

  // Registers the address as the one permitted navigation; a plain load would be refused by
  // on_shell_policy.
  load_own_content(native, std::string(kAppOrigin) + "/" + config.content);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(native));
}

void AppImpl::forget_window(GtkWidget* window) {
  // A timer left running would fire with a pointer to a window that no longer exists.
  if (auto timer = close_timers_.find(window); timer != close_timers_.end()) {
    g_source_remove(timer->second);
    close_timers_.erase(timer);
  }
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->second != window) continue;
    forget_spare(it->first);
    overlays_.erase(it->first);
    // Erased last, because the two calls above still use the label stored in this entry. The break
    // is needed too, as the iterator is invalid afterwards.
    windows_.erase(it);
    break;
  }
  {
    // Every web view of that window went with it.
    std::lock_guard lock(registry_mutex_);
    for (auto it = registry_.begin(); it != registry_.end();) {
      WebView& view = *it->second;
      // The test for a live view comes first, so native() is not used on a handle that is already
      // detached.
      bool gone = !view.alive() || gtk_widget_get_toplevel(GTK_WIDGET(view.native())) == window;
      it = gone ? registry_.erase(it) : std::next(it);
    }
  }
  // Closing the last window ends the main loop. The level is checked because gtk_main_quit may be
  // called only while a loop runs.
  if (--open_windows_ == 0 && gtk_main_level() > 0) gtk_main_quit();
}

std::size_t AppImpl::child_count() const {
  std::lock_guard lock(registry_mutex_);
  std::size_t count = 0;
  // The registry holds window views and child views alike; a label that is also a window's does
  // not count. With main, a and b registered and main a window, the answer is 2, over all windows
  // together.
  for (const auto& [label, view] : registry_) count += windows_.contains(label) ? 0 : 1;
  return count;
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

// True means the window stays open for now. It closes at once when it was asked before, when no
// view or close hook is found, or when the hook declines to wait.
bool AppImpl::request_close(GtkWidget* window) {
  if (close_timers_.contains(window)) return false;  // asked again: close now
  std::string label;
  for (const auto& [name, known] : windows_)
    if (known == window) label = name;
  ViewRef view = label.empty() ? nullptr : find(label);
  if (!close_request_ || !view || !close_request_(*this, *view)) return false;
  // The application gets a limited time: if it has not closed the window by then, the timer does.
  close_later(window);
  return true;
}

// Takes one timer per window; request_close makes sure that none is pending before calling this.
void AppImpl::close_later(GtkWidget* window) {
  struct Pending {
    AppImpl* app;
    GtkWidget* window;
  };
  guint timer = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, kCloseGraceSeconds,
      +[](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        // The entry goes first, so that forget_window, reached through the destruction below, does
        // not remove a timer that is just running.
        pending->app->close_timers_.erase(pending->window);
        destroy_window(pending->window);  // still open: forget_window removes this timer otherwise
        return G_SOURCE_REMOVE;
      },
      new Pending{this, window}, [](gpointer data) { delete static_cast<Pending*>(data); });
  close_timers_[window] = timer;
}

// Points into the configuration and is null for the label of a child view.
const WindowConfig* AppImpl::window_config(const std::string& label) const {
  for (const auto& window : config_.windows)
    if (window.label == label) return &window;
  return nullptr;
}

void AppImpl::recover_document(WebKitWebView* native) {
  ViewRef view = ref_of(native);
  const WindowConfig* config = view ? window_config(view->label()) : nullptr;
  // Child views and detached views have no window configuration, so there is no content to load
  // again.
  if (!config) return;
  subscriptions_.erase(view->label());  // the document that listened is gone
  auto now = std::chrono::steady_clock::now();
  // Times of the recent ends that were recovered from, oldest first. After ends at 0, 10 and 20
  // seconds, one at 30 is given up; had the fourth come at 65, the first would have expired and
  // the document would load again.
  auto& ends = recoveries_[view->label()];
  while (!ends.empty() && now - ends.front() > std::chrono::minutes(1)) ends.pop_front();
  if (ends.size() >= kRecoveriesPerMinute) {
    // Given up: the window manager's own frame keeps the window closable.
    if (GtkWidget* window = window_of(view)) gtk_window_set_decorated(GTK_WINDOW(window), TRUE);
    return;
  }
  ends.push_back(now);
  // The fragment is part of the expected address, so the policy check compares it as well. It also
  // lets the document see that it was loaded after a crash.
  load_own_content(native, std::string(kAppOrigin) + "/" + config->content + "#recovered");
}

// Returns null with the reason in `error`. The checks come before any native view is made or
// taken, so a refusal leaves no widget behind.
ViewRef AppImpl::create_child(const std::string& window_label, const ChildSpec& spec, std::string& error) {
  auto overlay = overlays_.find(window_label);
  if (overlay == overlays_.end()) {
    error = "No window is labelled " + window_label + ".";
    return nullptr;
  }
  // A limit of 0 means none. With a limit of 8, the ninth child is refused, whichever window it is
  // meant for.
  if (config_.max_child_views > 0 && child_count() >= config_.max_child_views) {
    error = "No more web views can be opened: each takes a display connection of its own.";
    return nullptr;
  }
  auto view = std::make_shared<WebView>(spec.label, gui_);
  // Registration claims the label, so a duplicate is caught before it costs a web view.
  if (!register_view(view)) {
    error = "A web view labelled " + spec.label + " already exists.";
    return nullptr;
  }
  // A spare view, when one fits, is already in the overlay and is therefore not added again
  // further down.
  WebKitWebView* native = take_spare(window_label, spec);
  bool warm = native != nullptr;
  if (!warm) native = new_child_native(spec.init_script, spec.frame_script);
  auto* hooks = new ChildHooks(spec.hooks);
  // The hooks belong to the native view and serve as data for its handlers, so they stay valid as
  // long as signals can arrive.
  g_object_set_data_full(G_OBJECT(native), kHooksKey, hooks, [](gpointer d) { delete static_cast<ChildHooks*>(d); });
  watch_top_document(native, hooks, [hooks](WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
    // Lets a response held back for its redirects be answered later under the same rules as an
    // immediate one.
    return answer_response(view, decision, hooks);
  });
  g_signal_connect(native, "decide-policy", G_CALLBACK(on_child_policy), hooks);
  g_signal_connect(native, "create", G_CALLBACK(on_child_create), hooks);
  g_signal_connect(native, "load-changed", G_CALLBACK(on_child_load), hooks);
  // GLib calls handlers in the order they were connected, so the child's own load hook hears of an
  // event before the application does.
  g_signal_connect(native, "load-changed", G_CALLBACK(on_any_load), this);
  g_signal_connect(native, "notify::title", G_CALLBACK(on_child_title), hooks);
  g_signal_connect(native, "button-press-event", G_CALLBACK(on_child_press), nullptr);
  g_signal_connect(native, "key-press-event", G_CALLBACK(on_child_key), hooks);
  g_signal_connect(native, "drag-drop", G_CALLBACK(on_child_drop), nullptr);
  g_signal_connect(native, "print", G_CALLBACK(on_child_print), hooks);
  g_signal_connect(native, "script-dialog", G_CALLBACK(on_child_script_dialog), hooks);
  g_signal_connect(native, "permission-request", G_CALLBACK(on_child_permission), hooks);
  g_signal_connect(native, "focus-in-event", G_CALLBACK(on_child_focus), hooks);
  g_signal_connect(native, "destroy", G_CALLBACK(on_view_destroy), nullptr);
  wire_child_fullscreen(*this, native, hooks);
  view->attach(native);
  // Must precede the load: without a handle, on_child_load would report nothing and
  // note_navigation_start would record nothing.
  keep_ref(native, view);
  watch_failures(native, hooks, view);
  place_child(GTK_WIDGET(native), {spec.x, spec.y, spec.width, spec.height});
  if (!warm) gtk_overlay_add_overlay(GTK_OVERLAY(overlay->second), GTK_WIDGET(native));
  // Comes after all handlers and the placement, so the first navigation already passes the policy
  // hook.
  webkit_web_view_load_uri(native, spec.url.c_str());
  schedule_spare(window_label);
  return view;
}

asio::awaitable<Result<ViewRef>> AppImpl::add_child(std::string window, ChildSpec spec) {
  // Nothing with a destructor is built inside a co_await expression: GCC 12 mishandles such
  // temporaries in coroutines.
  auto request = std::make_shared<std::pair<std::string, ChildSpec>>(std::move(window), std::move(spec));
  // Runs on the GUI thread, where GTK may be used. The shared pointer keeps the arguments alive
  // with the step and keeps the step copyable, as std::function requires.
  std::function<std::optional<Created>()> step = [this, request]() -> std::optional<Created> {
    Created result;
    result.view = create_child(request->first, request->second, result.error);
    return result;
  };
  auto created = co_await await_gui<Created>(*gui_, std::move(step));
  // The step's result never arrived; the next line covers a step that ran but was refused by
  // create_child.
  if (!created) co_return Failure{created.error()};
  if (!created.value().view) co_return fail(created.value().error);
  co_return created.value().view;
}

}  // namespace shell
