// Navigation of page views and their state, as the chrome asks for them.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "pages/page_view.h"

namespace varnelle {

enum class Navigation { load, back, forward, reload, stop, print, zoom, save };

std::optional<Navigation> navigation_from_name(std::string_view name);

struct NavigationState {
  bool can_go_back = false;
  bool can_go_forward = false;
  std::optional<bool> loading;
  std::optional<std::string> url;
};

std::string navigation_state_json(const NavigationState& state);

inline constexpr const char* kMissingAddress = "Missing address.";
inline constexpr const char* kInvalidZoom = "Invalid zoom.";

// GUI thread only: optionally goes back, forward or stops, then reads the engine's flags.
NavigationState native_navigation(WebKitWebView* view, std::optional<Navigation> action);

// `by_user` false: a load that the user did not ask for now (a restored session's tab).
asio::awaitable<Answer> navigate_page(shell::App& app, TabId id, Navigation action, std::optional<std::string> url,
                                      std::optional<double> zoom, bool by_user);
asio::awaitable<Answer> page_state(shell::App& app, TabId id);

}  // namespace varnelle
