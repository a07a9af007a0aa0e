// Page views: one web view per tab, labelled "page-<id>", laid over the chrome's page area.
#pragma once

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"
#include "url/url.h"

namespace varnelle {

using TabId = std::uint32_t;
// What a command answers: a JSON text, or a failure text for the chrome's status bar.
using Answer = shell::Result<std::string>;

inline constexpr const char* kInvalidAddress = "Enter a valid HTTP or HTTPS address.";
inline constexpr const char* kTabClosed = "That tab is closed.";
inline constexpr const char* kInvalidContentArea = "Invalid content area.";

// The page area's rectangle in the chrome's CSS pixels (logical pixels).
struct Viewport {
  double x = 0, y = 0, width = 0, height = 0;
};

std::string page_label(TabId id);
shell::Result<shell::ViewRef> get_page(shell::App& app, TabId id);
// A shell host or any name under it, in its canonical spelling with or without trailing dots.
bool reserved_host(std::string_view canonical_host);
bool allow_page(const url::Url& address);
// What a frame inside a page may also show: documents the page itself made (data:, blob:)
// and srcdoc frames. They carry no privilege the page does not have already.
bool allow_frame(const url::Url& address);
shell::Result<url::Url> page_url(std::string_view text);
bool viewport_valid(const Viewport& viewport);

// The script every page view runs in its main frame: a right click on plain page content
// asks the chrome for its page menu instead of the engine's.
std::string_view context_menu_script();
// The scripts every frame of a page view runs, in a world of their own: the iframe delegation
// guard, the watch of the link under the pointer and that of the text the user typed.
std::string page_frame_script();

// `by_user` false: the first load is not one the user asked for now (a restored session's tab).
// `history`: the tab's back and forward history as the chrome stored it ("browser:history"),
// or "" for none; the view starts with it when its current entry is `url`.
asio::awaitable<Answer> open_page(shell::App& app, const shell::ViewRef& caller, TabId id, std::string url,
                                  bool by_user, std::string history);
asio::awaitable<Answer> present_page(shell::App& app, std::optional<TabId> id, Viewport viewport);

}  // namespace varnelle
