/*
 * Shows a GTK print dialog or a leave-page question for a web view and returns at once; the
 * outcome arrives later through signal handlers. Printing hands a WebKitPrintOperation to the
 * dialog's response handler, which starts it or drops it. The leave question keeps the engine's
 * script dialog referenced in a small heap object until a button, a closed dialog or a vanished
 * view settles it. Both tie the dialog to the view's destroy signal, so neither outlives its view.
 */
#include "shell/dialogs.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <memory>

namespace shell {
namespace {

// The view's entry under this key points to its open print dialog without owning it, and is null
// when there is none.
constexpr const char* kPrintDialogKey = "varnelle-print-dialog";

// The engine's own dialog call runs a loop of its own inside the engine's callback and holds
// the window's input while it is open; this dialog is an ordinary window instead, and the
// print starts from its answer.
void on_print_response(GtkDialog* dialog, gint response, gpointer data) {
  // This handler owns the operation's reference: a cancel drops it at once, an OK only after
  // "finished", because printing goes on after the dialog is gone.
  auto* operation = static_cast<WebKitPrintOperation*>(data);
  if (response == GTK_RESPONSE_OK) {
    auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
    GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(unix_dialog);
    if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unix_dialog))
      gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
    webkit_print_operation_set_print_settings(operation, settings);
    webkit_print_operation_set_page_setup(operation, gtk_print_unix_dialog_get_page_setup(unix_dialog));
    // The settings came as a new object, so they are released here; the page setup still belongs
    // to the dialog and is not.
    g_object_unref(settings);
    // The operation lives until the engine has printed or failed.
    g_signal_connect(operation, "finished", G_CALLBACK(g_object_unref), nullptr);
    webkit_print_operation_print(operation);
  } else {
    g_object_unref(operation);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// A view that goes away takes its dialog with it, unanswered.
void close_with_view(WebKitWebView* view, GtkWidget* dialog, GCallback on_view_destroy) {
  // Connecting with the dialog as the object drops the handler once the dialog is finalized, so a
  // view destroyed later never reaches a dead dialog.
  g_signal_connect_object(view, "destroy", on_view_destroy, dialog, GConnectFlags(0));
}

// The leave dialog's state until it is answered.
struct LeaveQuestion {
  WebKitScriptDialog* script_dialog;
  std::function<void()> stayed;
  bool view_gone = false;
  bool answered = false;

  // Settles the question once. A click on Leave calls answer(true), then destroying the dialog
  // calls answer(false), which returns at the first check; without it the script dialog would be
  // closed and unreferenced twice.
  void answer(bool leave) {
    if (answered) return;
    answered = true;
    webkit_script_dialog_confirm_set_confirmed(script_dialog, leave);
    webkit_script_dialog_close(script_dialog);
    webkit_script_dialog_unref(script_dialog);
    // Runs last, when the engine already has its answer.
    if (!leave && !view_gone && stayed) stayed();
  }
};

void on_leave_response(GtkDialog* dialog, gint response, gpointer data) {
  static_cast<LeaveQuestion*>(data)->answer(response == GTK_RESPONSE_ACCEPT);
  // The destroy handler deletes the question, so `data` must not be used after this.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

bool print_dialog_open(WebKitWebView* view) { return g_object_get_data(G_OBJECT(view), kPrintDialogKey) != nullptr; }

void open_print_dialog(WebKitWebView* view, WebKitPrintOperation* operation) {
  if (auto* open = static_cast<GtkWindow*>(g_object_get_data(G_OBJECT(view), kPrintDialogKey))) {
    // The reference was handed over, so the unused second operation has to be released here.
    g_object_unref(operation);
    gtk_window_present(open);
    return;
  }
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
  g_signal_connect(dialog, "response", G_CALLBACK(on_print_response), operation);
  g_object_set_data(G_OBJECT(view), kPrintDialogKey, dialog);
  // Clears the view's entry when the dialog goes, or the next print request would present a
  // destroyed window.
  g_signal_connect_object(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer view) {
                            g_object_set_data(G_OBJECT(view), kPrintDialogKey, nullptr);
                          }), view, GConnectFlags(0));
  close_with_view(view, dialog, G_CALLBACK(+[](GtkWidget*, gpointer dialog) {
                    // Answers with cancel instead of destroying directly, since the response
                    // handler is what releases the operation.
                    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
                  }));
  gtk_widget_show(dialog);
}

void ask_before_leaving(WebKitWebView* view, WebKitScriptDialog* script_dialog, std::function<void()> stayed) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // For a view not placed in a window, GTK returns the topmost widget, which may be no window; the
  // dialog then has no parent.
  GtkWindow* parent = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                                             GTK_BUTTONS_NONE, "%s", "Do you want to leave this page?");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           "The page asks you to confirm that you want to leave it. "
                                           "What you entered on it may not be saved.");
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Stay on Page", GTK_RESPONSE_CANCEL, "Leave Page", GTK_RESPONSE_ACCEPT,
                         nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  auto* question = new LeaveQuestion{webkit_script_dialog_ref(script_dialog), std::move(stayed)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_leave_response), question);
  // Closed any other way (the window manager, the main window going), it stays on the page.
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* question = static_cast<LeaveQuestion*>(data);
                     question->answer(false);
                     delete question;
                   }), question);
  close_with_view(view, dialog, G_CALLBACK(+[](GtkWidget* view, gpointer dialog) {
                    auto* question = static_cast<LeaveQuestion*>(
                        g_object_get_data(G_OBJECT(dialog), "varnelle-leave-question"));
                    // Must be set before the destroy below, whose handler calls answer(false) and
                    // would otherwise run `stayed` for a view that is going away.
                    if (question) question->view_gone = true;
                    gtk_widget_destroy(GTK_WIDGET(dialog));
                    (void)view;
                  }));
  g_object_set_data(G_OBJECT(dialog), "varnelle-leave-question", question);
  gtk_widget_show(dialog);
}

}  // namespace shell
