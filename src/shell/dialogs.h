// The dialogs that a web view's page can bring up, as ordinary windows of their own: none runs
// a loop of its own or holds the main window's input. Internal to the shell layer.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

namespace shell {

// GUI thread only. Opens the print dialog for `operation` (its reference is taken over), or
// brings back the view's dialog when one is open already: a view has at most one.
void open_print_dialog(WebKitWebView* view, WebKitPrintOperation* operation);
bool print_dialog_open(WebKitWebView* view);

// GUI thread only. Asks whether to leave the page, for the engine's before-unload dialog
// (which it keeps until answered). `stayed` runs when the user chose to stay on the page;
// it does not run when the view goes away first.
void ask_before_leaving(WebKitWebView* view, WebKitScriptDialog* dialog, std::function<void()> stayed);

}  // namespace shell
