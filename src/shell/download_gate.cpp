#include "shell/download_gate.h"

#include "shell/gobject_ptr.h"
#include "shell/view_record.h"

#include <algorithm>
#include <utility>

namespace shell {
namespace {

// Grants the engine never took up (a load stopped at that moment) are not kept for long; the
// downloads a user allowed at once are granted together.
constexpr std::size_t kMaxGrants = 48;
// Navigations that never had a response (stopped, or answered from the cache) drop out too.
constexpr std::size_t kMaxNavigations = 48;

DownloadGate& gate_of(WebKitWebView* native) { return record_of(native).downloads; }

}  // namespace

void note_navigation_start(WebKitWebView* native, UserInput& input, bool redirect, bool engine_gesture,
                           const std::string& uri) {
  auto& navigations = gate_of(native).navigations;
  if (redirect && !navigations.empty()) {
    NavigationStart start = navigations.back().second;
    navigations.pop_back();
    navigations.emplace_back(uri, std::move(start));
    return;
  }
  NavigationStart start{input, UserInput::Clock::now(), std::nullopt, engine_gesture};
  // A link chosen in the view's menu goes with the navigation it starts, and with no other.
  std::optional<MenuChoice>& choice = input.menu_choice;
  if (choice && choice->act == MenuChoice::Act::open && choice->uri == uri) {
    start.chosen_at = choice->at;
    choice.reset();
  }
  navigations.emplace_back(uri, std::move(start));
  if (navigations.size() > kMaxNavigations) navigations.pop_front();
}

std::optional<NavigationStart> end_navigation(WebKitWebView* native, const std::string& uri) {
  auto& navigations = gate_of(native).navigations;
  auto found = std::find_if(navigations.rbegin(), navigations.rend(), [&](const auto& entry) { return entry.first == uri; });
  if (found == navigations.rend()) return std::nullopt;
  NavigationStart start = std::move(found->second);
  navigations.erase(std::next(found).base());
  return start;
}

void grant_download(WebKitWebView* native, const std::string& uri) {
  DownloadGate& gate = gate_of(native);
  gate.granted.push_back(uri);
  if (gate.granted.size() > kMaxGrants) gate.granted.pop_front();
}

bool take_download_grant(WebKitWebView* native, const std::string& uri) {
  DownloadGate& gate = gate_of(native);
  auto found = std::find(gate.granted.begin(), gate.granted.end(), uri);
  if (found == gate.granted.end()) return false;
  gate.granted.erase(found);
  return true;
}

void defer_download(WebKitWebView* native, const std::string& uri) { gate_of(native).deferred.push_back(uri); }

void release_deferred(WebKitWebView* native, bool go) {
  auto deferred = std::exchange(gate_of(native).deferred, {});
  if (!go) return;
  for (const std::string& uri : deferred) {
    grant_download(native, uri);
    // The download manager keeps its own reference once the engine has started it.
    GObjectPtr<WebKitDownload>::adopt(webkit_web_view_download_uri(native, uri.c_str()));
  }
}

}  // namespace shell
