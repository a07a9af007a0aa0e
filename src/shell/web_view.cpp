/*
 * Turns calls on a view handle into steps run against the WebKit widget on the GUI thread.
 * Commands go through request(), whose result covers only the queueing, while uri() goes through
 * run() and suspends its caller until an answer returns. Both paths depend on native_, which is
 * null before attach() and after detach().
 */
#include "shell/web_view.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/dialogs.h"
#include "fullscreen/fullscreen.h"
#include "shell/layout.h"

namespace shell {

WebView::WebView(std::string label, std::shared_ptr<GuiQueue> gui)
    : label_(std::move(label)), gui_(std::move(gui)) {}

Result<void> WebView::request(std::function<void(WebKitWebView*)> step) {
  // The captured shared_ptr keeps this object alive until the step runs; shared_from_this() needs
  // the view to be owned by a shared_ptr already.
  return gui_->post([self = shared_from_this(), step = std::move(step)] {
    // Checked here, not when queued, because detach() may come in between; the step is then
    // dropped silently.
    if (self->alive()) step(self->native());
  });
}

Result<void> WebView::show() {
  return request([](WebKitWebView* view) { show_child(GTK_WIDGET(view)); });
}

Result<void> WebView::hide() {
  return request([](WebKitWebView* view) {
    hand_back_focus(GTK_WIDGET(view));
    hide_child(GTK_WIDGET(view));
  });
}

Result<void> WebView::set_bounds(double x, double y, double width, double height) {
  return request([=](WebKitWebView* view) { place_child(GTK_WIDGET(view), {x, y, width, height}); });
}

Result<void> WebView::load(std::string uri) {
  return request([uri = std::move(uri)](WebKitWebView* view) { webkit_web_view_load_uri(view, uri.c_str()); });
}

Result<void> WebView::reload() {
  return request([](WebKitWebView* view) { webkit_web_view_reload(view); });
}

Result<void> WebView::print() {
  return request([](WebKitWebView* view) { open_print_dialog(view, webkit_print_operation_new(view)); });
}

// Reads native_ directly, without the queue, so call it only on the GUI thread.
bool WebView::printing() const { return native_ && print_dialog_open(native_); }

Result<void> WebView::set_zoom(double level) {
  return request([level](WebKitWebView* view) { webkit_web_view_set_zoom_level(view, level); });
}

Result<void> WebView::focus() {
  return request([](WebKitWebView* view) { gtk_widget_grab_focus(GTK_WIDGET(view)); });
}

asio::awaitable<Result<std::string>> WebView::uri() {
  // The engine's address, or "" when it has none; the empty text reads as no address.
  std::function<std::string(WebKitWebView*)> read = [](WebKitWebView* view) {
    // WebKit owns this string, so it is copied before leaving the GUI thread.
    const char* uri = webkit_web_view_get_uri(view);
    return std::string(uri ? uri : "");
  };
  auto answer = co_await run<std::string>(std::move(read));
  if (!answer) co_return answer;
  if (answer.value().empty()) co_return fail("The web view has no address.");
  co_return answer;
}

}  // namespace shell
