#include "url/url.h"

#include "url/encoding.h"
#include "url/parser.h"

namespace url {
namespace {

bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Trims leading and trailing C0 controls and spaces, removes tabs and newlines, and
// replaces invalid UTF-8. Copies into `storage` only when something has to change.
std::string_view preprocess(std::string_view input, std::string& storage) {
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  bool has_tab_or_newline = false;
  bool has_non_ascii = false;
  for (char c : input) {
    // One test per byte for the common case of printable ASCII.
    auto byte = static_cast<unsigned char>(c);
    if (byte - 0x20u < 0x5Fu) continue;
    has_tab_or_newline |= is_tab_or_newline(c);
    has_non_ascii |= byte >= 0x80;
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
  scheme_ = scheme;
  special_ = true;
  if (scheme_ == "http" || scheme_ == "ws") {
    default_port_ = 80;
  } else if (scheme_ == "https" || scheme_ == "wss") {
    default_port_ = 443;
  } else if (scheme_ == "ftp") {
    default_port_ = 21;
  } else {
    default_port_ = -1;
    special_ = scheme_ == "file";
  }
}

std::string Url::href() const {
  std::string out;
  out.reserve(scheme_.size() + username_.size() + password_.size() + host_.size() +
              path_.size() + query_.size() + fragment_.size() + 16);
  out += scheme_;
  out += ':';
  if (has_host_) {
    out += "//";
    if (has_credentials()) {
      out += username_;
      if (!password_.empty()) {
        out += ':';
        out += password_;
      }
      out += '@';
    }
    out += host_;
    if (port_ >= 0) {
      out += ':';
      out += std::to_string(port_);
    }
  } else if (!has_opaque_path_ && path_.size() > 1 && path_[0] == '/' && path_[1] == '/') {
    // Without a host, a path starting with an empty segment would read as a host.
    out += "/.";
  }
  out += path_;
  if (has_query_) {
    out += '?';
    out += query_;
  }
  if (has_fragment_) {
    out += '#';
    out += fragment_;
  }
  return out;
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    auto path_url = parse(path_);
    if (path_url && (path_url->scheme_ == "http" || path_url->scheme_ == "https")) {
      return path_url->origin();
    }
    return "null";
  }
  if (!special_ || scheme_ == "file") return "null";
  return scheme_ + "://" + host();
}

std::string Url::protocol() const { return scheme_ + ':'; }

std::string Url::host() const {
  if (!has_host_) return {};
  if (port_ < 0) return host_;
  return host_ + ':' + std::to_string(port_);
}

std::string Url::port() const { return port_ < 0 ? std::string() : std::to_string(port_); }

std::optional<std::uint16_t> Url::port_number() const {
  if (port_ < 0) return std::nullopt;
  return static_cast<std::uint16_t>(port_);
}

std::string Url::search() const {
  return has_query_ && !query_.empty() ? '?' + query_ : std::string();
}

std::string Url::hash() const {
  return has_fragment_ && !fragment_.empty() ? '#' + fragment_ : std::string();
}

std::optional<std::string> Url::query() const {
  return has_query_ ? std::optional<std::string>(query_) : std::nullopt;
}

std::optional<std::string> Url::fragment() const {
  return has_fragment_ ? std::optional<std::string>(fragment_) : std::nullopt;
}

ParseResult ParseResult::failure(std::string reason) {
  ParseResult result;
  result.error_ = reason.empty() ? std::string("Invalid URL") : std::move(reason);
  return result;
}

ParseResult parse(std::string_view input_utf8, const Url* base) {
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
