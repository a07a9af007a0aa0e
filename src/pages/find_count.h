// A search's matches counted in this process, over the page's text read once, so that the count
// does not wait for the engine to walk the whole page. The engine matches through a collation
// that ignores case and accents; a plain count gives the same only for what can be told apart
// in ASCII: a needle of ASCII letters and digits, over text whose every other character can
// neither stand for one of them nor be skipped between them. Elsewhere the engine counts.
#pragma once

#include <string>
#include <string_view>

namespace varnelle {

// Run in the find world of the top frame: the document's text as the engine's search walks it,
// or null where a count of that text could differ from the engine's (frames, form fields,
// characters the collation folds). It also watches the document once: its first change
// afterwards posts to `kPageTextChanged`.
extern const char* const kPageTextScript;
inline constexpr const char* kPageTextChanged = "varnelleFindText";

// Whether a plain count of `needle` can stand for the engine's.
bool countable(std::string_view needle);

// The text lowered as the count compares it.
std::string fold_page_text(std::string_view text);

// Matches of `needle` in `folded` as the engine counts them: left to right, none overlapping,
// at most `limit`.
unsigned count_matches(std::string_view folded, std::string_view needle, unsigned limit);

// Whether the engine's matching of ASCII letters is plain case folding under a locale's
// language (not one whose collation joins or splits them, as Turkish does with "i" or Czech
// with "ch"), and under every locale variable of this process.
bool plain_ascii_collation(std::string_view locale);
bool plain_ascii_collation_here();

}  // namespace varnelle
