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

// A parsed URL record, stored as its serialisation and the offsets of the components in
// it: parsing writes the components in serialisation order, so href() costs nothing and a
// URL needs one allocation at most.
//
//   scheme ":" ["//" [username [":" password] "@"] host [":" port]] path ["?" query] ["#" fragment]
class Url {
 public:
  const std::string& href() const { return href_; }  // the serialisation
  std::string origin() const;    // "https://example.com", or "null" for opaque origins
  std::string protocol() const { return href_.substr(0, scheme_end_ + 1); }  // "https:"
  std::string scheme() const { return std::string(scheme_view()); }  // "https"
  std::string username() const { return std::string(username_view()); }
  std::string password() const { return std::string(password_view()); }
  std::string host() const;  // with ":port" when a port is set
  std::string hostname() const { return std::string(hostname_view()); }
  std::string port() const;
  std::string pathname() const { return std::string(path_view()); }
  std::string search() const;
  std::string hash() const;

  bool has_host() const { return has_host_; }  // the empty host counts as a host
  bool has_credentials() const { return has_host_ && host_start_ > scheme_end_ + 3; }
  bool has_opaque_path() const { return has_opaque_path_; }
  bool is_special() const { return special_; }
  std::optional<std::uint16_t> port_number() const;
  // The query and fragment without their "?" and "#"; nullopt when absent (not when empty).
  std::optional<std::string> query() const;
  std::optional<std::string> fragment() const;

 private:
  friend class detail::Parser;
  static constexpr std::uint32_t kAbsent = UINT32_MAX;

  std::string_view slice(std::uint32_t begin, std::uint32_t end) const {
    return std::string_view(href_).substr(begin, end - begin);
  }
  std::string_view scheme_view() const { return slice(0, scheme_end_); }
  std::string_view username_view() const {
    return has_host_ ? slice(scheme_end_ + 3, username_end_) : std::string_view();
  }
  std::string_view password_view() const;
  std::string_view hostname_view() const {
    return has_host_ ? slice(host_start_, host_end_) : std::string_view();
  }
  std::uint32_t path_end() const;
  std::string_view path_view() const { return slice(path_start_, path_end()); }
  std::uint32_t query_end() const { return fragment_start_ != kAbsent ? fragment_start_ : size(); }
  std::string_view query_view() const {
    return has_query() ? slice(query_start_ + 1, query_end()) : std::string_view();
  }
  std::string_view fragment_view() const {
    return has_fragment() ? slice(fragment_start_ + 1, size()) : std::string_view();
  }
  bool has_query() const { return query_start_ != kAbsent; }
  bool has_fragment() const { return fragment_start_ != kAbsent; }
  std::uint32_t size() const { return static_cast<std::uint32_t>(href_.size()); }

  // Starts the record afresh with `scheme` and ":".
  void set_scheme(std::string_view scheme);

  std::string href_;
  // Offsets into href_. Without a host, username_end_, host_start_ and host_end_ equal
  // path_start_; with "/." before a hostless path starting with "//", path_start_ is after it.
  std::uint32_t scheme_end_ = 0;  // the ":" after the scheme
  std::uint32_t username_end_ = 0;
  std::uint32_t host_start_ = 0;
  std::uint32_t host_end_ = 0;
  std::uint32_t path_start_ = 0;
  std::uint32_t query_start_ = kAbsent;     // the "?", when there is a query
  std::uint32_t fragment_start_ = kAbsent;  // the "#", when there is a fragment
  std::int32_t port_ = -1;          // -1: no port
  std::int32_t default_port_ = -1;  // the scheme's default port, -1 when it has none
  bool special_ = false;
  bool has_host_ = false;
  bool has_opaque_path_ = false;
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
