#include "app/lifetime.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/config.h"

namespace varnelle {
namespace {

struct Shortcut {
  std::string_view id;
  bool needs_keyboard;  // the chrome must have the focus to act on it
};

constexpr std::array<Shortcut, 6> kShortcuts{{
    {"new-tab", true},
    {"address", true},
    {"close-tab", false},
    {"reopen", false},
    {"bookmark", false},
    {"reload", false},
}};

}  // namespace

void reset_pages(shell::App& app, shell::WebView& view, shell::LoadPhase phase) {
  if (view.label() != kChromeLabel || phase != shell::LoadPhase::started) return;
  for (const auto& [label, page] : app.views()) {
    if (label.size() < 5 || !label.starts_with("page-")) continue;
    auto closed = app.close(page);
    (void)closed;  // a view that cannot be closed stays; the others still go
  }
}

void relay_shortcut(shell::App& app, const std::string& item_id) {
  auto shortcut = std::find_if(kShortcuts.begin(), kShortcuts.end(),
                               [&](const Shortcut& s) { return s.id == item_id; });
  if (shortcut == kShortcuts.end()) return;
  if (shortcut->needs_keyboard) {
    if (auto chrome = app.find(kChromeLabel)) {
      auto focused = chrome->focus();
      (void)focused;
    }
  }
  auto sent = app.emit(kChromeLabel, "browser:shortcut", nlohmann::json(item_id).dump());
  (void)sent;
}

}  // namespace varnelle
