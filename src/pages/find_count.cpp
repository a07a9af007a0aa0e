#include "pages/find_count.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace varnelle {

// innerText is the engine's own text iteration, as its search walks it, but it leaves out what
// the search enters: frames, form fields, embedded documents, shadow trees, folded details.
// A shadow tree attached closed to a standard element cannot be seen from here; there the
// engine's answer that follows shows the difference. A hostile page's text too large to copy
// is left to the engine.
const char* const kPageTextScript = R"js((() => {
  const report = window.webkit.messageHandlers.varnelleFindText;
  const watch = new MutationObserver(() => { watch.disconnect(); report.postMessage(null); });
  watch.observe(document, {subtree: true, childList: true, characterData: true, attributes: true});
  const root = document.documentElement;
  if (!root || frames.length > 0 ||
      document.querySelector("frame, iframe, object, embed, input, textarea, select, svg, math, " +
                             "details:not([open]), [hidden=until-found]"))
    return null;
  for (const element of document.getElementsByTagName("*"))
    if (element.shadowRoot || element.localName.includes("-")) return null;
  const text = root.innerText;
  if (text.length > 16777216 || /[\0-\x08\x0b\x0e-\x1f\x7f]/.test(text)) return null;
  for (const c of new Set(text.match(/[^\0-\x7f]/gu)))
    if (/[\p{Script=Latin}\p{M}\p{N}\p{C}]/u.test(c) || /[A-Za-z0-9]/.test(c.normalize("NFKD"))) return null;
  return text;
})())js";

bool countable(std::string_view needle) {
  return !needle.empty() &&
         std::all_of(needle.begin(), needle.end(), [](unsigned char c) { return c < 0x80 && std::isalnum(c); });
}

std::string fold_page_text(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = static_cast<char>(g_ascii_tolower(c));
  return folded;
}

unsigned count_matches(std::string_view folded, std::string_view needle, unsigned limit) {
  std::string lowered = fold_page_text(needle);
  unsigned count = 0;
  for (size_t at = folded.find(lowered); at != std::string_view::npos && count < limit;
       at = folded.find(lowered, at + lowered.size()))
    ++count;
  return count;
}

bool plain_ascii_collation(std::string_view locale) {
  // Languages whose collation leaves ASCII letters as they are; any other is left to the engine.
  constexpr std::array<std::string_view, 9> kPlain{"", "c", "posix", "en", "de", "fr", "it", "nl", "pt"};
  std::string language = fold_page_text(locale.substr(0, locale.find_first_of("_.@-")));
  return std::find(kPlain.begin(), kPlain.end(), language) != kPlain.end();
}

bool plain_ascii_collation_here() {
  static const bool plain = [] {
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LC_MESSAGES", "LANG"}) {
      const char* value = g_getenv(variable);
      if (value && !plain_ascii_collation(value)) return false;
    }
    return true;
  }();
  return plain;
}

}  // namespace varnelle
