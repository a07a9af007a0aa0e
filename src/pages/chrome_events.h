// Events for the chrome's view, their payloads written as JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "pages/chrome_label.h"
#include "shell/app.h"

namespace varnelle {

// A page's text (a title, an address) may hold invalid UTF-8: it is replaced, never thrown on.
inline std::string json_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// An event that cannot be sent changes nothing: the hook goes on as if it had gone out.
inline void tell_chrome(shell::App& app, const char* event, const nlohmann::ordered_json& payload) {
  auto sent = app.emit(kChromeLabel, event, json_text(payload));
  (void)sent;
}

}  // namespace varnelle
