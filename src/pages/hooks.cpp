#include "pages/hooks.h"

#include "pages/downloads.h"
#include "pages/failures.h"
#include "pages/permissions.h"
#include "pages/shortcuts.h"

namespace varnelle {
namespace {

constexpr const char* kChrome = "shell";

// Send failures are dropped: the hook goes on as if the event had gone out.
void send(shell::App& app, const char* event, std::string payload) {
  auto sent = app.emit(kChrome, event, std::move(payload));
  (void)sent;
}

std::string json_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool navigation_hook(shell::App& app, TabId id, const std::string& uri) {
  auto address = url::parse(uri);
  if (!address) return false;
  if (address->scheme() == "varnelle-menu") {
    send(app, "browser:context", std::to_string(id));
    return false;
  }
  return allow_page(*address) || saved_only(*address);
}

void new_window_hook(shell::App& app, const std::string& uri) {
  auto address = url::parse(uri);
  if (address && allow_page(*address)) send(app, "browser:open", json_text(address->href()));
}

void load_hook(shell::App& app, TabId id, const std::string& uri, shell::LoadMoment moment) {
  auto address = url::parse(uri);
  if (!address || !allow_page(*address)) return;
  emit_page(app, {id, address->href(), std::nullopt, moment == shell::LoadMoment::committed});
}

}  // namespace

std::string page_event_json(const PageEvent& event) {
  auto optional = [](const auto& value) -> nlohmann::ordered_json {
    if (value) return *value;
    return nullptr;
  };
  nlohmann::ordered_json payload;
  payload["id"] = event.id;
  payload["url"] = optional(event.url);
  payload["title"] = optional(event.title);
  payload["loading"] = optional(event.loading);
  if (event.error) payload["error"] = *event.error;
  return json_text(payload);
}

void emit_page(shell::App& app, const PageEvent& event) { send(app, "browser:page", page_event_json(event)); }

shell::ChildHooks page_hooks(shell::App& app, TabId id) {
  shell::ChildHooks hooks;
  hooks.navigation = [&app, id](const std::string& uri) { return navigation_hook(app, id, uri); };
  hooks.new_window = [&app](const std::string& uri) { new_window_hook(app, uri); };
  hooks.load = [&app, id](shell::WebView&, const std::string& uri, shell::LoadMoment moment) {
    load_hook(app, id, uri, moment);
  };
  hooks.title = [&app, id](shell::WebView&, const std::string& title) {
    emit_page(app, {id, std::nullopt, title, std::nullopt});
  };
  hooks.permission = [&app, id](shell::WebView& view, shell::PermissionRequest request) {
    permission_hook(app, id, view, std::move(request));
  };
  hooks.download = [&app](shell::WebView& view, const shell::DownloadOffer& offer) {
    return allow_download(app, view, offer);
  };
  hooks.display = [](shell::WebView&, const std::string& uri) { return display_response(uri); };
  hooks.failed = [&app, id](shell::WebView&, const shell::LoadFailure& failure) { failed_hook(app, id, failure); };
  hooks.key = [&app](shell::WebView&, const shell::KeyPress& key) { return relay_key(app, key); };
  hooks.focus = [&app, id](shell::WebView&) { send(app, "browser:focus", std::to_string(id)); };
  return hooks;
}

}  // namespace varnelle
