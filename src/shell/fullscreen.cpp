#include "shell/fullscreen.h"

#include "shell/app_impl.h"
#include "shell/layout.h"

namespace shell {
namespace {

constexpr const char* kCoveringKey = "varnelle-covering-child";  // on the window
constexpr const char* kPageFullscreenKey = "varnelle-page-fullscreen";  // on the child
// Script run in a world of its own: the page cannot replace what it calls.
constexpr const char* kExitWorld = "varnelle-fullscreen";
constexpr const char* kExitScript = "document.exitFullscreen().catch(() => {}); null";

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

// The page leaves full screen at the chrome's word: the window goes back at once, and the
// document is told so that its own state follows.
void give_up(WebKitWebView* child, bool tell_document) {
  bool was_fullscreen = false;
  GtkWidget* window = uncover(child, &was_fullscreen);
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
  return FALSE;  // the engine puts the window into full screen, and takes it out on leaving
}

gboolean on_leave_fullscreen(WebKitWebView* child, gpointer) {
  bool was_fullscreen = false;
  uncover(child, &was_fullscreen);
  return FALSE;
}

// A page in full screen whose view is hidden (another tab) or closed gives it up; the engine
// would keep the window full screen for a page nobody sees.
void on_child_hide(GtkWidget* child, gpointer) {
  if (page_fullscreen(WEBKIT_WEB_VIEW(child))) give_up(WEBKIT_WEB_VIEW(child), true);
}

void on_child_destroy(GtkWidget* child, gpointer) {
  if (page_fullscreen(WEBKIT_WEB_VIEW(child))) give_up(WEBKIT_WEB_VIEW(child), false);
}

}  // namespace

void wire_child_fullscreen(AppImpl& app, WebKitWebView* child, const ChildHooks* hooks) {
  auto* link = new Link{&app, hooks};
  g_object_set_data_full(G_OBJECT(child), "varnelle-fullscreen-link", link,
                         [](gpointer data) { delete static_cast<Link*>(data); });
  g_signal_connect(child, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), link);
  g_signal_connect(child, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), nullptr);
  g_signal_connect(child, "hide", G_CALLBACK(on_child_hide), nullptr);
  g_signal_connect(child, "destroy", G_CALLBACK(on_child_destroy), nullptr);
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
