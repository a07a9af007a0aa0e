// Find in page: the engine's find controller behind find_in_page. The engine tells how many
// matches a search found, not which of them is selected, so the position of the current
// match is kept here, per page view.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pages/page_view.h"

namespace varnelle {

enum class FindAction { search, next, previous, finish };

std::optional<FindAction> find_action_from_name(std::string_view name);

// Matches counted and highlighted at most; past it the count says only "more".
inline constexpr unsigned kFindLimit = 1000;
inline constexpr const char* kFindUnanswered = "The page did not answer the search.";

struct FindResult {
  unsigned matches = 0;  // up to kFindLimit
  unsigned current = 0;  // 1-based; 0 when nothing is selected or the position is unknown
  bool more = false;     // the page holds more than kFindLimit matches
};

std::string find_result_json(const FindResult& result);

// "search" starts over from the top of the page with `text` ("" ends the search); "next" and
// "previous" move through the matches, wrapping; "finish" removes the highlights.
asio::awaitable<Answer> find_in_page(shell::App& app, TabId id, FindAction action, std::string text);

}  // namespace varnelle
