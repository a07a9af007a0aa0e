#include "fullscreen/fullscreen.h"

#include <chrono>

#include "fullscreen/notice.h"
#include "shell/app_impl.h"
#include "shell/layout.h"

namespace shell {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kCoveringKey = "varnelle-covering-child";         // on the window
constexpr const char* kPageFullscreenKey = "varnelle-page-fullscreen";  // on the child
constexpr const char* kTransitionKey = "varnelle-fullscreen-transition";  // on the child
// Script run in a world of its own: the page cannot replace what it calls.
constexpr const char* kExitWorld = "varnelle-fullscreen";
constexpr const char* kExitScript = "document.exitFullscreen().catch(() => {}); null";
// The engine goes on with a change of full screen for a while after its signal; a view to be
// hidden or closed waits until this long has passed.
constexpr auto kSettle = std::chrono::seconds(3);
constexpr guint kSettleCheckMs = 250;
// A page taking full screen makes the engine wait for the page's next painted frame, which a
// page that paints nothing new never gives. Once the view is destroyed, the engine lets the
// page go on a timer of its own a moment later and ends the wait then, through the view: one
// already freed is a null view to it, and the program ends by SIGSEGV. So the object of a view
// whose page took full screen is kept well past that.
constexpr const char* kTookFullscreenKey = "varnelle-took-fullscreen";  // on the child
constexpr guint kEngineLetsGoSeconds = 5;

struct Link {
  AppImpl* app;
  const ChildHooks* hooks;
};

// A page's full screen: the window it covers and whether that window was full screen before.
struct PageFullscreen {
  GtkWidget* window = nullptr;  // weak
  bool window_was_fullscreen = false;
};

PageFullscreen* page_fullscreen(WebKitWebView* child) {
  return static_cast<PageFullscreen*>(g_object_get_data(G_OBJECT(child), kPageFullscreenKey));
}

void note_transition(WebKitWebView* child) {
  g_object_set_data_full(G_OBJECT(child), kTransitionKey, new Clock::time_point(Clock::now()),
                         [](gpointer data) { delete static_cast<Clock::time_point*>(data); });
}

bool settled(GtkWidget* child) {
  auto* last = static_cast<Clock::time_point*>(g_object_get_data(G_OBJECT(child), kTransitionKey));
  return !last || Clock::now() - *last >= kSettle;
}

void forget_window(PageFullscreen& state) {
  if (!state.window) return;
  g_object_remove_weak_pointer(G_OBJECT(state.window), reinterpret_cast<gpointer*>(&state.window));
  state.window = nullptr;
}

// Ends the covering; answers the window it covered, if that is still there.
GtkWidget* uncover(WebKitWebView* child, bool* was_fullscreen) {
  PageFullscreen* state = page_fullscreen(child);
  if (!state) return nullptr;
  GtkWidget* window = state->window;
  *was_fullscreen = state->window_was_fullscreen;
  if (window && g_object_get_data(G_OBJECT(window), kCoveringKey) == child)
    g_object_set_data(G_OBJECT(window), kCoveringKey, nullptr);
  forget_window(*state);
  g_object_set_data(G_OBJECT(child), kPageFullscreenKey, nullptr);
  cover_overlay(GTK_WIDGET(child), false);
  return window;
}

// The page leaves full screen at the browser's word: the window goes back at once, and the
// document is told so that its own state follows.
void give_up(WebKitWebView* child, bool tell_document) {
  bool was_fullscreen = false;
  GtkWidget* window = uncover(child, &was_fullscreen);
  if (window && !gtk_widget_in_destruction(window)) hide_fullscreen_notice(window);
  if (window && !was_fullscreen && !gtk_widget_in_destruction(window)) gtk_window_unfullscreen(GTK_WINDOW(window));
  if (tell_document)
    webkit_web_view_evaluate_javascript(child, kExitScript, -1, kExitWorld, nullptr, nullptr, nullptr, nullptr);
}

gboolean on_enter_fullscreen(WebKitWebView* child, gpointer data) {
  auto* link = static_cast<Link*>(data);
  ViewRef view = link->app->ref_of(child);
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(child));
  bool allowed = view && gtk_widget_is_toplevel(window) && link->hooks->fullscreen && link->hooks->fullscreen(*view);
  if (!allowed) return TRUE;  // the engine refuses the page's request
  note_transition(child);
  g_object_set_data(G_OBJECT(child), kTookFullscreenKey, GINT_TO_POINTER(1));
  if (auto* other = static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(window), kCoveringKey)); other && other != child)
    give_up(other, true);
  auto* state = new PageFullscreen{window, is_fullscreen(window)};
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&state->window));
  g_object_set_data_full(G_OBJECT(child), kPageFullscreenKey, state, [](gpointer data) {
    auto* state = static_cast<PageFullscreen*>(data);
    forget_window(*state);
    delete state;
  });
  g_object_set_data(G_OBJECT(window), kCoveringKey, child);
  cover_overlay(GTK_WIDGET(child), true);
  // Whatever the page then draws, the window says whose it is and how to leave.
  if (link->hooks->fullscreen_notice) show_fullscreen_notice(window, link->hooks->fullscreen_notice(*view));
  return FALSE;  // the engine puts the window into full screen, and takes it out on leaving
}

gboolean on_leave_fullscreen(WebKitWebView* child, gpointer) {
  note_transition(child);
  bool was_fullscreen = false;
  if (GtkWidget* window = uncover(child, &was_fullscreen)) hide_fullscreen_notice(window);
  return FALSE;
}

// Keeps a destroyed view's object until the engine has let its page go.
void keep_for_engine(GtkWidget* child) {
  if (!g_object_get_data(G_OBJECT(child), kTookFullscreenKey)) return;
  g_object_set_data(G_OBJECT(child), kTookFullscreenKey, nullptr);
  g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, kEngineLetsGoSeconds, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; },
                             g_object_ref(child), g_object_unref);
}

// Closed outright (its window going), the view cannot tell its document any more: the window
// goes back alone.
void on_child_destroy(GtkWidget* child, gpointer) {
  if (page_fullscreen(WEBKIT_WEB_VIEW(child))) give_up(WEBKIT_WEB_VIEW(child), false);
  keep_for_engine(child);
}

// A view whose page holds the window, or changed its full screen a moment ago, must stay
// mapped until the engine has done: hidden or destroyed before, the engine either never ends
// the change or crashes on a timer of its own. Such a view gives the full screen up and waits
// out of sight; the hide or destroy asked for then runs once it has settled. A destroy wins
// over a hide; showing the view again drops a waiting hide.
using Action = void (*)(GtkWidget*);
constexpr const char* kPendingKey = "varnelle-pending-action";

Action pending(GtkWidget* child) { return reinterpret_cast<Action>(g_object_get_data(G_OBJECT(child), kPendingKey)); }

void set_pending(GtkWidget* child, Action action) {
  g_object_set_data(G_OBJECT(child), kPendingKey, reinterpret_cast<gpointer>(action));
}

gboolean run_once_settled(gpointer data) {
  auto* child = static_cast<GtkWidget*>(data);
  Action action = pending(child);
  if (!action) return G_SOURCE_REMOVE;
  if (!settled(child)) return G_SOURCE_CONTINUE;
  set_pending(child, nullptr);
  park_child(child, false);
  action(child);
  return G_SOURCE_REMOVE;
}

void after_settling(GtkWidget* child, Action action) {
  if (page_fullscreen(WEBKIT_WEB_VIEW(child))) give_up(WEBKIT_WEB_VIEW(child), true);
  Action waiting = pending(child);
  if (!waiting && settled(child)) return action(child);
  if (waiting != gtk_widget_destroy) set_pending(child, action);
  park_child(child, true);
  if (!waiting)
    g_timeout_add_full(G_PRIORITY_DEFAULT, kSettleCheckMs, run_once_settled, g_object_ref(child), g_object_unref);
}

}  // namespace

void wire_child_fullscreen(AppImpl& app, WebKitWebView* child, const ChildHooks* hooks) {
  auto* link = new Link{&app, hooks};
  g_object_set_data_full(G_OBJECT(child), "varnelle-fullscreen-link", link,
                         [](gpointer data) { delete static_cast<Link*>(data); });
  g_signal_connect(child, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), link);
  g_signal_connect(child, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), nullptr);
  g_signal_connect(child, "destroy", G_CALLBACK(on_child_destroy), nullptr);
}

void show_child(GtkWidget* child) {
  if (pending(child) == gtk_widget_hide) set_pending(child, nullptr);
  park_child(child, false);
  gtk_widget_show(child);
}

void hide_child(GtkWidget* child) {
  if (!WEBKIT_IS_WEB_VIEW(child)) return gtk_widget_hide(child);
  after_settling(child, gtk_widget_hide);
}

void destroy_child(GtkWidget* child) {
  if (!WEBKIT_IS_WEB_VIEW(child)) return gtk_widget_destroy(child);
  after_settling(child, gtk_widget_destroy);
}


bool window_settled(GtkWidget* window) {
  GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(window));
  if (!GTK_IS_CONTAINER(overlay)) return true;
  GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
  bool all = true;
  for (GList* node = children; node; node = node->next) all = all && settled(GTK_WIDGET(node->data));
  g_list_free(children);
  return all;
}

void destroy_window(GtkWidget* window) {
  if (window_settled(window)) return gtk_widget_destroy(window);
  g_timeout_add_full(G_PRIORITY_DEFAULT, kSettleCheckMs, +[](gpointer data) -> gboolean {
    auto* window = static_cast<GtkWidget*>(data);
    if (!window_settled(window)) return G_SOURCE_CONTINUE;
    gtk_widget_destroy(window);
    return G_SOURCE_REMOVE;
  }, g_object_ref(window), g_object_unref);
}

void toggle_fullscreen(GtkWidget* window) {
  if (auto* child = static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(window), kCoveringKey)))
    return give_up(child, true);
  if (is_fullscreen(window)) gtk_window_unfullscreen(GTK_WINDOW(window));
  else gtk_window_fullscreen(GTK_WINDOW(window));
}

bool is_fullscreen(GtkWidget* window) {
  GdkWindow* surface = gtk_widget_get_window(window);
  return surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN);
}

}  // namespace shell
