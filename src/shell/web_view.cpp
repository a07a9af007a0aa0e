#include "shell/web_view.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <webkit2/webkit2.h>

#include "shell/layout.h"

namespace shell {

WebView::WebView(std::string label, std::shared_ptr<GuiQueue> gui)
    : label_(std::move(label)), gui_(std::move(gui)) {}

Result<void> WebView::request(std::function<void(WebKitWebView*)> step) {
  return gui_->post([self = shared_from_this(), step = std::move(step)] {
    if (self->alive()) step(self->native());
  });
}

Result<void> WebView::show() {
  return request([](WebKitWebView* view) { gtk_widget_show(GTK_WIDGET(view)); });
}

Result<void> WebView::hide() {
  return request([](WebKitWebView* view) {
    hand_back_focus(GTK_WIDGET(view));
    gtk_widget_hide(GTK_WIDGET(view));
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

namespace {

// The engine's own dialog call runs a loop of its own inside the GUI queue's job and holds
// the window's input while it is open; this dialog is an ordinary window instead, and the
// print starts from its answer.
void on_print_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* operation = static_cast<WebKitPrintOperation*>(data);
  if (response == GTK_RESPONSE_OK) {
    auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
    GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(unix_dialog);
    if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unix_dialog))
      gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
    webkit_print_operation_set_print_settings(operation, settings);
    webkit_print_operation_set_page_setup(operation, gtk_print_unix_dialog_get_page_setup(unix_dialog));
    g_object_unref(settings);
    // The operation lives until the engine has printed or failed.
    g_signal_connect(operation, "finished", G_CALLBACK(g_object_unref), nullptr);
    webkit_print_operation_print(operation);
  } else {
    g_object_unref(operation);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void open_print_dialog(WebKitWebView* view) {
  GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, nullptr);
  auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
  gtk_print_unix_dialog_set_embed_page_setup(unix_dialog, TRUE);
  gtk_print_unix_dialog_set_manual_capabilities(
      unix_dialog, static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                                                     GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                                                     GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_GENERATE_PDF |
                                                     GTK_PRINT_CAPABILITY_GENERATE_PS |
                                                     GTK_PRINT_CAPABILITY_NUMBER_UP |
                                                     GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT));
  g_signal_connect(dialog, "response", G_CALLBACK(on_print_response), webkit_print_operation_new(view));
  // A page view closed while its dialog is open takes the dialog with it.
  g_signal_connect_object(view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer dialog) {
                            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
                          }), dialog, GConnectFlags(0));
  gtk_widget_show(dialog);
}

}  // namespace

Result<void> WebView::print() {
  return request([](WebKitWebView* view) { open_print_dialog(view); });
}

Result<void> WebView::set_zoom(double level) {
  return request([level](WebKitWebView* view) { webkit_web_view_set_zoom_level(view, level); });
}

Result<void> WebView::focus() {
  return request([](WebKitWebView* view) { gtk_widget_grab_focus(GTK_WIDGET(view)); });
}

asio::awaitable<Result<std::string>> WebView::uri() {
  // The engine's address, or "" when it has none; the empty text reads as no address.
  std::function<std::string(WebKitWebView*)> read = [](WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return std::string(uri ? uri : "");
  };
  auto answer = co_await run<std::string>(std::move(read));
  if (!answer) co_return answer;
  if (answer.value().empty()) co_return fail("The web view has no address.");
  co_return answer;
}

}  // namespace shell
