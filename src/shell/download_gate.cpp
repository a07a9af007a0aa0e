#include "shell/download_gate.h"

#include "shell/view_record.h"

#include <algorithm>
#include <utility>

namespace shell {
namespace {

// Grants the engine never took up (a load stopped at that moment) are not kept for long.
constexpr std::size_t kMaxGrants = 8;

DownloadGate& gate_of(WebKitWebView* native) { return record_of(native).downloads; }

}  // namespace

void note_navigation_start(WebKitWebView* native, const UserInput& input, bool redirect) {
  DownloadGate& gate = gate_of(native);
  if (gate.navigation && redirect) return;
  gate.navigation = NavigationStart{input, UserInput::Clock::now()};
}

std::optional<NavigationStart> end_navigation(WebKitWebView* native) {
  return std::exchange(gate_of(native).navigation, std::nullopt);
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

void forget_navigation_start(WebKitWebView* native) { gate_of(native).navigation.reset(); }

}  // namespace shell
