// WHATWG URL parsing: `url::parse` turns UTF-8 text, optionally relative to a base,
// into a `url::Url` whose getters answer what a browser's URL API answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace url {

namespace detail {
class Parser;
}

// A parsed URL record. Components are stored already percent-encoded, so the getters
// and href() only put them together.
class Url {
 public:
  std::string href() const;      // the serialisation
  std::string origin() const;    // "https://example.com", or "null" for opaque origins
  std::string protocol() const;  // "https:"
  const std::string& scheme() const { return scheme_; }  // "https"
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  std::string host() const;  // with ":port" when a port is set
  std::string hostname() const { return has_host_ ? host_ : std::string(); }
  std::string port() const;
  const std::string& pathname() const { return path_; }
  std::string search() const;
  std::string hash() const;

  bool has_host() const { return has_host_; }  // the empty host counts as a host
  bool has_credentials() const { return !username_.empty() || !password_.empty(); }
  bool has_opaque_path() const { return has_opaque_path_; }
  bool is_special() const { return special_; }
  std::optional<std::uint16_t> port_number() const;
  // The query and fragment without their "?" and "#"; nullopt when absent (not when empty).
  std::optional<std::string> query() const;
  std::optional<std::string> fragment() const;

 private:
  friend class detail::Parser;

  void set_scheme(std::string_view scheme);
  void set_host(std::string_view host) { host_ = host; has_host_ = true; }
  void clear_host() { host_.clear(); has_host_ = false; }
  void set_query(std::string_view query) { query_ = query; has_query_ = true; }
  void clear_query() { query_.clear(); has_query_ = false; }
  void set_fragment(std::string_view fragment) { fragment_ = fragment; has_fragment_ = true; }

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::string host_;  // serialised host; meaningful only when has_host_
  // The serialised path: "/a/b" for the segments "a" and "b", "" for no segment,
  // or the opaque path itself.
  std::string path_;
  std::string query_;
  std::string fragment_;
  std::int32_t port_ = -1;          // -1: no port
  std::int32_t default_port_ = -1;  // the scheme's default port, -1 when it has none
  bool special_ = false;
  bool has_host_ = false;
  bool has_opaque_path_ = false;
  bool has_query_ = false;
  bool has_fragment_ = false;
};

// A Url, or the reason why the text is no URL.
class [[nodiscard]] ParseResult {
 public:
  static ParseResult failure(std::string reason);

  bool has_value() const { return error_.empty(); }
  explicit operator bool() const { return has_value(); }
  const Url& operator*() const { return url_; }
  const Url* operator->() const { return &url_; }
  const Url& value() const { return url_; }
  const std::string& error() const { return error_; }

 private:
  friend class detail::Parser;
  friend ParseResult parse(std::string_view, const Url*);

  Url url_;
  std::string error_;
};

// Parses `input_utf8` with the basic URL parser, against `base` when given.
// Invalid UTF-8 sequences are read as U+FFFD. Validation errors are not failures.
[[nodiscard]] ParseResult parse(std::string_view input_utf8, const Url* base = nullptr);

}  // namespace url
