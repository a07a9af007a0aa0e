#include "downloads/download_names.h"

#include <glib.h>

namespace shell {
namespace {

constexpr std::string_view kFallbackName = "download";
// The longest extension kept whole when a name must be cut.
constexpr std::size_t kMaxExtensionBytes = 32;

// Characters that must not reach a file name: controls, and the ones that reorder or hide
// text so that "evil.exe" can pass for something else.
bool unwanted(gunichar c) {
  if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true;
  if (c == 0x200e || c == 0x200f || c == 0x061c || c == 0xfeff) return true;
  if ((c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069)) return true;
  return c == 0x2028 || c == 0x2029;
}

std::string_view last_path_part(std::string_view text) {
  while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.remove_suffix(1);
  auto slash = text.find_last_of("/\\");
  return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

// Valid UTF-8 without the unwanted characters; each invalid byte becomes "_".
std::string clean_characters(std::string_view text) {
  std::string clean;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      clean += '_';
      ++p;
      continue;
    }
    const char* next = g_utf8_next_char(p);
    if (!unwanted(c)) clean.append(p, next);
    p = next;
  }
  return clean;
}

bool blank(char c) { return c == ' ' || c == '.'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The longest prefix of valid UTF-8 text that fits in `bytes`.
std::string_view cut_utf8(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
  return text.substr(0, end);
}

struct Parts {
  std::string_view stem, extension;  // extension with its dot, "" when none
};

// "report.pdf" -> "report" + ".pdf"; "data.tar.gz" keeps ".tar.gz" together.
Parts split(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  std::string_view stem = name.substr(0, dot);
  if (stem.size() > 4 && stem.ends_with(".tar")) dot -= 4;
  return {name.substr(0, dot), name.substr(dot)};
}

// Cuts the stem so that stem + middle + extension fits in `bytes`; an extension too long to
// keep is cut with the rest.
std::string fit(std::string_view name, std::string_view middle, std::size_t bytes) {
  Parts parts = split(name);
  if (parts.extension.size() > kMaxExtensionBytes) parts = {name, {}};
  std::size_t room = bytes - middle.size() - parts.extension.size();
  std::string fitted(cut_utf8(parts.stem, room));
  while (!fitted.empty() && fitted.back() == ' ') fitted.pop_back();
  return fitted + std::string(middle) + std::string(parts.extension);
}

}  // namespace

std::string plain_file_name(std::string_view suggested) {
  std::string clean = clean_characters(last_path_part(suggested));
  std::string_view name = trimmed(clean);
  if (name.empty()) return std::string(kFallbackName);
  if (name.size() <= kMaxFileNameBytes) return std::string(name);
  std::string fitted = fit(name, "", kMaxFileNameBytes);
  return fitted.empty() ? std::string(kFallbackName) : fitted;
}

std::string numbered_file_name(std::string_view name, int n) {
  if (n <= 0) return std::string(name);
  return fit(name, " (" + std::to_string(n) + ")", kMaxFileNameBytes);
}

std::string partial_file_template(std::string_view name) {
  // The engine adds ".wkdownload" for its own working copy beside it.
  return "." + std::string(cut_utf8(name, 200)) + ".XXXXXX.part";
}

}  // namespace shell
