// The back and forward history of a page view, kept by the chrome with its session so that a
// restored tab goes back and forward as before. The chrome stores it as the engine serialized
// it, in base64, and hands it back untouched. GUI thread only, unless said otherwise.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "pages/page_view.h"

namespace varnelle {

// A serialized history larger than this is not kept: a page that piles up entries or state
// objects must not fill the chrome's storage. About a hundred entries of plain addresses fit.
inline constexpr std::size_t kHistoryBytesLimit = 48 * 1024;
// No entry's address may be longer than the addresses the chrome's history keeps.
inline constexpr std::size_t kHistoryAddressLimit = 2048;
// A burst of changes (a page that pushes entries by script) is read once at its end.
inline constexpr std::chrono::milliseconds kHistoryDelay{200};

// Any thread. Whether an entry of a stored history may come back: an address a page view may
// show, no longer than the history keeps.
bool keep_history_entry(const std::string& uri);

// Any thread. The serialized history in the chrome's stored text, when it is base64 of at most
// kHistoryBytesLimit bytes; nothing for anything else.
std::optional<std::string> stored_history(std::string_view text);

// The view's list changed: the chrome hears it a moment later ("browser:history"), as the
// base64 text of its serialization, or null when it holds what may not be kept.
void note_history(shell::App& app, TabId id, shell::WebView& view);

}  // namespace varnelle
