#include "url/url.h"

#include "url/encoding.h"
#include "url/parser.h"

namespace url {
namespace {

bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

struct SpecialScheme {
  std::string_view name;
  std::int32_t default_port;  // -1: none
};

constexpr SpecialScheme kSpecialSchemes[] = {
    {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}, {"file", -1}};

// Written so that the compiler vectorises it: most addresses are printable ASCII only.
bool is_printable_ascii(std::string_view text) {
  unsigned char outside = 0;
  for (char c : text) {
    outside |= static_cast<unsigned char>(static_cast<unsigned char>(c) - 0x20) >= 0x5F;
  }
  return outside == 0;
}

// Trims leading and trailing C0 controls and spaces, removes tabs and newlines, and
// replaces invalid UTF-8. Copies into `storage` only when something has to change.
std::string_view preprocess(std::string_view input, std::string& storage) {
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  if (is_printable_ascii(input)) return input;
  bool has_tab_or_newline = false;
  bool has_non_ascii = false;
  for (char c : input) {
    has_tab_or_newline |= is_tab_or_newline(c);
    has_non_ascii |= static_cast<unsigned char>(c) >= 0x80;
  }
  if (has_tab_or_newline) {
    storage.reserve(input.size());
    for (char c : input) {
      if (!is_tab_or_newline(c)) storage += c;
    }
    input = storage;
  }
  if (has_non_ascii) {
    std::string replaced;
    if (detail::replace_invalid_utf8(input, replaced)) {
      storage = std::move(replaced);
      input = storage;
    }
  }
  return input;
}

}  // namespace

void Url::set_scheme(std::string_view scheme) {
  href_.resize(scheme.size() + 1);  // keeps the capacity the parser reserved
  for (std::size_t i = 0; i < scheme.size(); ++i) href_[i] = detail::ascii_lower(scheme[i]);
  href_[scheme.size()] = ':';
  scheme_end_ = static_cast<std::uint32_t>(scheme.size());
  username_end_ = host_start_ = host_end_ = path_start_ = size();
  special_ = false;
  default_port_ = -1;
  for (const auto& special : kSpecialSchemes) {
    if (special.name == scheme_view()) {
      special_ = true;
      default_port_ = special.default_port;
    }
  }
}

std::string_view Url::password_view() const {
  // Between the username and the host: nothing, "@", or ":" password "@".
  if (!has_host_ || username_end_ + 1 >= host_start_) return {};
  return slice(username_end_ + 1, host_start_ - 1);
}

std::uint32_t Url::path_end() const {
  if (has_query()) return query_start_;
  return has_fragment() ? fragment_start_ : size();
}

std::string Url::origin() const {
  std::string_view scheme = scheme_view();
  if (scheme == "blob") {
    auto path_url = parse(path_view());
    if (path_url && (path_url->scheme_view() == "http" || path_url->scheme_view() == "https")) {
      return path_url->origin();
    }
    return "null";
  }
  if (!special_ || scheme == "file") return "null";
  return href_.substr(0, scheme_end_ + 3) + host();
}

std::string Url::host() const {
  if (!has_host_) return {};
  return href_.substr(host_start_, path_start_ - host_start_);
}

std::string Url::port() const { return port_ < 0 ? std::string() : std::to_string(port_); }

std::optional<std::uint16_t> Url::port_number() const {
  if (port_ < 0) return std::nullopt;
  return static_cast<std::uint16_t>(port_);
}

std::string Url::search() const {
  if (query_view().empty()) return {};
  return href_.substr(query_start_, query_end() - query_start_);
}

std::string Url::hash() const {
  return fragment_view().empty() ? std::string() : href_.substr(fragment_start_);
}

std::optional<std::string> Url::query() const {
  return has_query() ? std::optional<std::string>(query_view()) : std::nullopt;
}

std::optional<std::string> Url::fragment() const {
  return has_fragment() ? std::optional<std::string>(fragment_view()) : std::nullopt;
}

ParseResult ParseResult::failure(std::string reason) {
  ParseResult result;
  result.error_ = reason.empty() ? std::string("Invalid URL") : std::move(reason);
  return result;
}

ParseResult parse(std::string_view input_utf8, const Url* base) {
  // Deliberately not in the standard: the record's 32-bit offsets must hold the serialisation,
  // which percent-encoding makes up to three times as long as the input, plus the base.
  constexpr std::size_t kMaxInput = std::size_t{1} << 28;
  if (input_utf8.size() > kMaxInput) return ParseResult::failure("Invalid URL: too long");
  std::string storage;
  std::string_view input = preprocess(input_utf8, storage);
  // One result object on every path, so that it is built in place.
  ParseResult result;
  detail::Parser parser(input, base, result.url_);
  if (const char* error = parser.run()) {
    result.url_ = Url();
    result.error_ = error;
  }
  return result;
}

}  // namespace url
