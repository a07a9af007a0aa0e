/*
 * Shows or hides the popup that belongs to the calling web view and answers null at once; the
 * user's choice follows later as an event.
 */
#include "app/suggestions_command.h"

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <string>

namespace varnelle {

Answer show_suggestions(shell::App& app, const shell::Call& call, std::optional<shell::SuggestionList> list) {
  WebKitWebView* view = call.caller ? call.caller->native() : nullptr;
  GtkWidget* toplevel = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  if (!toplevel || !GTK_IS_WINDOW(toplevel)) return shell::Failure{kNoSuggestionsWindow};
  auto& popup = shell::SuggestionPopup::of(GTK_WIDGET(view));
  if (!list) {
    popup.hide();
    return std::string("null");
  }
  // Copied for the callback, which can run after this call has ended. A null row means that no row
  // was chosen.
  std::string label = call.caller->label();
  popup.show(GTK_WIDGET(view), *list, [&app, label](std::optional<int> row) {
    nlohmann::json payload = {{"row", row ? nlohmann::json(*row) : nlohmann::json(nullptr)}};
    (void)app.emit(label, kSuggestionEvent, payload.dump());
  });
  return std::string("null");
}

}  // namespace varnelle
