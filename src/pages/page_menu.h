// The page host's own items in the engine's context menu of a page: a link opened in a new
// tab, a link or an image saved where the user says, a search for the selected text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pages/page_view.h"

namespace varnelle {

// The selected text as a search asks for it: trimmed, its runs of white space one space,
// control and direction characters dropped.
std::string search_text(std::string_view selection);
// The search item's label for a search text, shortened as the menu shows it, its
// underscores kept from becoming mnemonics.
std::string search_label(std::string_view text);

std::vector<shell::MenuExtra> page_menu_items(shell::App& app, TabId id, const shell::MenuTarget& target);

}  // namespace varnelle
