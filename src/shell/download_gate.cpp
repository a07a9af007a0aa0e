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

void note_navigation_start(WebKitWebView* native, UserInput& input, bool redirect, const std::string& uri) {
  DownloadGate& gate = gate_of(native);
  if (gate.navigation && redirect) return;
  NavigationStart start{input, UserInput::Clock::now(), std::nullopt};
  // A link chosen in the view's menu goes with the navigation it starts, and with no other.
  std::optional<MenuChoice>& choice = input.menu_choice;
  if (choice && choice->act == MenuChoice::Act::open && choice->uri == uri) {
    start.chosen_at = choice->at;
    choice.reset();
  }
  gate.navigation = start;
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
