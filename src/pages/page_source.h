// A page's source in a tab of its own, and a page saved where the user says.
#pragma once

#include <asio/awaitable.hpp>

#include "pages/page_view.h"

namespace varnelle {

inline constexpr const char* kNoSource = "Only the source of a web page can be shown.";
inline constexpr const char* kSourceUnread = "The page's source could not be read.";
inline constexpr const char* kNotSaved = "Only a web page can be saved.";

// The address a page's source is shown at.
std::string source_address(const url::Url& page);

// Opens tab `id`'s page view on the source of tab `source`'s page, as the engine received
// it, shown as plain text in a view that runs no script and goes nowhere else.
asio::awaitable<Answer> open_source_page(shell::App& app, const shell::ViewRef& caller, TabId id, TabId source);

// Saves tab `id`'s page by its address, asking where first (the download manager's chooser).
asio::awaitable<Answer> save_page(shell::App& app, TabId id);

}  // namespace varnelle
