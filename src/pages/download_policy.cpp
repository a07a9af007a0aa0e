#include "pages/download_policy.h"

#include <webkit2/webkit2.h>

#include "pages/chrome_label.h"
#include "pages/page_view.h"
#include "pages/page_watch.h"

namespace varnelle {
namespace {

constexpr const char* kEvent = "browser:download";

const char* state_name(shell::DownloadState state) {
  switch (state) {
    case shell::DownloadState::running: return "running";
    case shell::DownloadState::done: return "done";
    case shell::DownloadState::failed: return "failed";
    case shell::DownloadState::cancelled: return "cancelled";
  }
  return "failed";
}

nlohmann::ordered_json text_or_null(const std::string& text) {
  if (text.empty()) return nullptr;
  return text;
}

std::string json_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The user's choice of this file in the view's menu, the user's own input in the view just
// before, or the user's own load of the whole page (an address typed into the chrome that
// turns out to be a file).
bool user_asked(shell::WebView& view, const shell::DownloadOffer& offer) {
  if (view.input().take_menu_choice(shell::MenuChoice::Act::download, offer.uri, kMenuChoiceWindow)) return true;
  if (view.input().gesture_within(kDownloadGestureWindow)) return true;
  if (offer.main_resource && view.alive() && load_started_by_user(view.native())) return true;
  return offer.navigation && offer.navigation->followed_gesture(kDownloadGestureWindow);
}

// The host of the page the view shows, or else of the download's own address.
std::string host_of(const shell::WebView& view, const std::string& fallback) {
  const char* uri = view.alive() ? webkit_web_view_get_uri(view.native()) : nullptr;
  for (const std::string& text : {std::string(uri ? uri : ""), fallback}) {
    auto address = url::parse(text);
    if (address && address->has_host() && !address->hostname().empty()) return address->hostname();
  }
  return "";
}

}  // namespace

bool saved_only(const url::Url& address) { return address.scheme() == "blob" || address.scheme() == "data"; }

bool allow_download(shell::App& app, shell::WebView& view, const shell::DownloadOffer& offer) {
  if (user_asked(view, offer)) return true;
  auto sent = app.emit(kChromeLabel, kEvent, blocked_download_json(host_of(view, offer.uri)));
  (void)sent;  // as with every event: a failed send is dropped
  return false;
}

bool display_response(const std::string& uri) {
  auto address = url::parse(uri);
  // A frame may show what the page made; the main frame is held to allow_page by its document hook.
  return address && (allow_page(*address) || allow_frame(*address));
}

std::string download_event_json(const shell::DownloadReport& report) {
  nlohmann::ordered_json payload;
  payload["id"] = report.id;
  payload["name"] = report.name;
  payload["state"] = state_name(report.state);
  payload["received"] = report.received;
  payload["total"] = report.total > 0 ? nlohmann::ordered_json(report.total) : nlohmann::ordered_json(nullptr);
  payload["cause"] = text_or_null(report.cause);
  payload["host"] = nullptr;
  return json_text(payload);
}

std::string blocked_download_json(const std::string& host) {
  nlohmann::ordered_json payload;
  payload["id"] = nullptr;
  payload["name"] = nullptr;
  payload["state"] = "blocked";
  payload["received"] = 0;
  payload["total"] = nullptr;
  payload["cause"] = nullptr;
  payload["host"] = text_or_null(host);
  return json_text(payload);
}

void relay_download(shell::App& app, const shell::DownloadReport& report) {
  auto sent = app.emit(kChromeLabel, kEvent, download_event_json(report));
  (void)sent;
}

}  // namespace varnelle
