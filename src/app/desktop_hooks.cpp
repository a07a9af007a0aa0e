#include "app/desktop_hooks.h"

#include <nlohmann/json.hpp>

#include "pages/chrome_label.h"

namespace varnelle {

void announce_launch(shell::App& app) {
  auto sent = app.emit(kChromeLabel, "browser:launch", "null");
  (void)sent;  // the launch stays queued; the chrome takes it when it starts
}

bool ask_chrome_to_close(shell::App& app, shell::WebView& window_view) {
  if (window_view.label() != kChromeLabel || !app.listening(kChromeLabel, "browser:close")) return false;
  return bool(app.emit(kChromeLabel, "browser:close", "null"));
}

Answer take_launches(shell::App& app) { return launches_json(app.take_activations()); }

std::string launches_json(const std::vector<shell::Activation>& activations) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& activation : activations) {
    nlohmann::ordered_json entry;
    entry["addresses"] = activation.arguments;
    entry["initial"] = activation.initial;
    list.push_back(std::move(entry));
  }
  // Arguments are made valid UTF-8 before they get here; replace anyway rather than throw.
  return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace varnelle
