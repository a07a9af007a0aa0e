#include "url/parser.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "url/encoding.h"
#include "url/host.h"

namespace url::detail {
namespace {

constexpr const char* kMissingScheme = "Invalid URL: missing scheme";
constexpr const char* kMissingHost = "Invalid URL: missing host";
constexpr const char* kInvalidPort = "Invalid URL: invalid port";
constexpr const char* kPortOutOfRange = "Invalid URL: port out of range";
constexpr const char* kInvalidCredentials = "Invalid URL: credentials without host";

constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    if (encode_table::in_path(c)) table[c] = kPathEncoded;
  }
  table['/'] |= kEndsComponent;
  table['?'] |= kEndsComponent;
  table['#'] |= kEndsComponent;
  table['\\'] |= kBackslash;
  return table;
}();

std::uint8_t byte_class(char c) { return kByteClasses[static_cast<unsigned char>(c)]; }

bool is_scheme_code_point(int c) {
  return is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.';
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// Every dot segment starts with "." or "%" and is six bytes at most; most segments are
// ruled out here.
bool may_be_dot_segment(std::string_view s) {
  return !s.empty() && s.size() <= 6 && (s[0] == '.' || s[0] == '%');
}

// ".", "%2e" in any case.
bool is_single_dot_segment(std::string_view s) {
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e');
}

// "..", ".%2e", "%2e.", "%2e%2e" in any case.
bool is_double_dot_segment(std::string_view s) {
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      return (s[0] == '.' && is_single_dot_segment(s.substr(1))) ||
             (s[3] == '.' && is_single_dot_segment(s.substr(0, 3)));
    case 6:
      return is_single_dot_segment(s.substr(0, 3)) && is_single_dot_segment(s.substr(3));
    default:
      return false;
  }
}

// The first segment of a serialised path, without its leading "/".
std::string_view first_segment(std::string_view path) {
  if (path.empty()) return {};
  path.remove_prefix(1);
  return path.substr(0, path.find('/'));
}

}  // namespace

std::size_t Parser::find_delimiter(std::size_t from) const {
  std::uint8_t delimiters = this->delimiters();
  while (from < input_.size() && (byte_class(input_[from]) & delimiters) == 0) ++from;
  return from;
}

std::size_t Parser::find_segment_end(std::size_t from, bool& needs_encoding) const {
  std::uint8_t delimiters = this->delimiters();
  while (from < input_.size() && (byte_class(input_[from]) & (delimiters | kPathEncoded)) == 0) {
    ++from;
  }
  needs_encoding = from < input_.size() && (byte_class(input_[from]) & delimiters) == 0;
  return needs_encoding ? find_delimiter(from) : from;
}

std::string_view Parser::remaining() const {
  std::ptrdiff_t start = pointer_ + 1;
  return start < size() ? input_.substr(static_cast<std::size_t>(start)) : std::string_view();
}

bool Parser::remaining_starts_with(char ch) const {
  return pointer_ + 1 < size() && input_[static_cast<std::size_t>(pointer_ + 1)] == ch;
}

const char* Parser::run() {
  // Percent-encoding aside, the serialisation is about as long as the input.
  url_.href_.reserve(input_.size() + 16);
  for (;; ++pointer_) {
    if (dispatch(c()) == Step::kFail) return error_;
    if (pointer_ >= size()) break;
  }
  // Without a host, a path starting with an empty segment would read as a host: "/." keeps
  // it a path in the serialisation.
  if (!url_.has_host_ && !url_.has_opaque_path_ && url_.path_view().starts_with("//")) {
    url_.href_.insert(url_.path_start_, "/.");
    url_.path_start_ += 2;
    if (url_.has_query()) url_.query_start_ += 2;
    if (url_.has_fragment()) url_.fragment_start_ += 2;
  }
  return nullptr;
}

void Parser::start_query() {
  url_.query_start_ = url_.size();
  url_.href_ += '?';
  state_ = State::kQuery;
}

void Parser::start_fragment() {
  url_.fragment_start_ = url_.size();
  url_.href_ += '#';
  state_ = State::kFragment;
}

void Parser::set_empty_host() {
  url_.href_ += "//";
  url_.username_end_ = url_.host_start_ = url_.host_end_ = url_.path_start_ = url_.size();
  url_.has_host_ = true;
}

// The url and the base have the same scheme here, so the base's offsets hold for the url.
void Parser::copy_base_authority() {
  url_.href_.resize(url_.scheme_end_ + 1);
  url_.has_host_ = base_->has_host_;
  url_.port_ = base_->port_;
  if (!base_->has_host_) {
    url_.username_end_ = url_.host_start_ = url_.host_end_ = url_.path_start_ = url_.size();
    return;
  }
  url_.href_.append(base_->slice(base_->scheme_end_ + 1, base_->path_start_));
  url_.username_end_ = base_->username_end_;
  url_.host_start_ = base_->host_start_;
  url_.host_end_ = base_->host_end_;
  url_.path_start_ = base_->path_start_;
}

void Parser::copy_base_path() { url_.href_.append(base_->path_view()); }

void Parser::copy_base_query() {
  if (!base_->has_query()) return;
  url_.query_start_ = url_.size();
  url_.href_.append(base_->slice(base_->query_start_, base_->query_end()));
}

Parser::Step Parser::dispatch(int c) {
  switch (state_) {
    case State::kSchemeStart: return scheme_start_state(c);
    case State::kScheme: return scheme_state(c);
    case State::kNoScheme: return no_scheme_state(c);
    case State::kSpecialRelativeOrAuthority: return special_relative_or_authority_state(c);
    case State::kPathOrAuthority: return path_or_authority_state(c);
    case State::kRelative: return relative_state(c);
    case State::kRelativeSlash: return relative_slash_state(c);
    case State::kSpecialAuthoritySlashes: return special_authority_slashes_state(c);
    case State::kSpecialAuthorityIgnoreSlashes: return special_authority_ignore_slashes_state(c);
    case State::kAuthority: return authority_state(c);
    case State::kHost: return host_state(c);
    case State::kPort: return port_state(c);
    case State::kFile: return file_state(c);
    case State::kFileSlash: return file_slash_state(c);
    case State::kFileHost: return file_host_state(c);
    case State::kPathStart: return path_start_state(c);
    case State::kPath: return path_state(c);
    case State::kOpaquePath: return opaque_path_state(c);
    case State::kQuery: return query_state(c);
    case State::kFragment: return fragment_state(c);
  }
  return Step::kNext;
}

// The scheme is read where it stands, from the input's start up to the ":", rather than
// copied code point by code point into the buffer.
Parser::Step Parser::scheme_start_state(int c) {
  if (is_ascii_alpha(c)) {
    state_ = State::kScheme;
  } else {
    state_ = State::kNoScheme;
    --pointer_;
  }
  return Step::kNext;
}

Parser::Step Parser::scheme_state(int c) {
  // 1. Alphanumerics, "+", "-" and "." continue the scheme. Scanning the run at once
  //    is the same as taking one code point per round.
  if (is_scheme_code_point(c)) {
    auto next = static_cast<std::size_t>(pointer_) + 1;
    while (next < input_.size() && is_scheme_code_point(input_[next])) ++next;
    pointer_ = static_cast<std::ptrdiff_t>(next) - 1;
    return Step::kNext;
  }
  if (c != ':') {
    // 3. No scheme after all: start over from the first code point.
    state_ = State::kNoScheme;
    pointer_ = -1;
    return Step::kNext;
  }
  // 2. c is ":"; set_scheme lower-cases.
  url_.set_scheme(input_.substr(0, static_cast<std::size_t>(pointer_)));
  if (url_.scheme_view() == "file") {
    state_ = State::kFile;
  } else if (url_.special_ && base_ != nullptr && base_->scheme_view() == url_.scheme_view()) {
    state_ = State::kSpecialRelativeOrAuthority;
  } else if (url_.special_) {
    state_ = State::kSpecialAuthoritySlashes;
  } else if (remaining_starts_with('/')) {
    state_ = State::kPathOrAuthority;
    ++pointer_;
  } else {
    url_.has_opaque_path_ = true;
    state_ = State::kOpaquePath;
  }
  return Step::kNext;
}

Parser::Step Parser::no_scheme_state(int c) {
  // 1. Without a usable base there is nothing to resolve against.
  if (base_ == nullptr || (base_->has_opaque_path_ && c != '#')) return fail(kMissingScheme);
  if (base_->has_opaque_path_ && c == '#') {
    // 2. A fragment-only reference to a URL with an opaque path.
    url_.set_scheme(base_->scheme_view());
    url_.has_opaque_path_ = true;
    copy_base_path();
    copy_base_query();
    start_fragment();
  } else if (base_->scheme_view() != "file") {
    state_ = State::kRelative;
    --pointer_;
  } else {
    state_ = State::kFile;
    --pointer_;
  }
  return Step::kNext;
}

Parser::Step Parser::special_relative_or_authority_state(int c) {
  if (c == '/' && remaining_starts_with('/')) {
    state_ = State::kSpecialAuthorityIgnoreSlashes;
    ++pointer_;
  } else {
    state_ = State::kRelative;
    --pointer_;
  }
  return Step::kNext;
}

Parser::Step Parser::path_or_authority_state(int c) {
  if (c == '/') {
    state_ = State::kAuthority;
  } else {
    state_ = State::kPath;
    --pointer_;
  }
  return Step::kNext;
}

Parser::Step Parser::relative_state(int c) {
  url_.set_scheme(base_->scheme_view());
  if (c == '/' || is_special_backslash(c)) {
    state_ = State::kRelativeSlash;
    return Step::kNext;
  }
  // 5. Everything up to the path comes from the base, and the query unless c replaces it.
  copy_base_authority();
  copy_base_path();
  if (c == '?') {
    start_query();
  } else if (c == '#') {
    copy_base_query();
    start_fragment();
  } else if (c != kEof) {
    shorten_path();
    state_ = State::kPath;
    --pointer_;
  } else {
    copy_base_query();
  }
  return Step::kNext;
}

Parser::Step Parser::relative_slash_state(int c) {
  if (url_.special_ && (c == '/' || c == '\\')) {
    state_ = State::kSpecialAuthorityIgnoreSlashes;
  } else if (c == '/') {
    state_ = State::kAuthority;
  } else {
    copy_base_authority();
    state_ = State::kPath;
    --pointer_;
  }
  return Step::kNext;
}

Parser::Step Parser::special_authority_slashes_state(int c) {
  state_ = State::kSpecialAuthorityIgnoreSlashes;
  if (c == '/' && remaining_starts_with('/')) {
    ++pointer_;
  } else {
    --pointer_;
  }
  return Step::kNext;
}

Parser::Step Parser::special_authority_ignore_slashes_state(int c) {
  if (c != '/' && c != '\\') {
    state_ = State::kAuthority;
    --pointer_;
  }
  return Step::kNext;
}

// The authority runs to the first "/", "?" or "#" ("\\" too for special URLs), and its last
// "@" ends the credentials. Reading the run at once gives what the standard's buffer of one
// code point at a time gives: every earlier "@" ends up encoded as "%40" in the credentials.
Parser::Step Parser::authority_state(int) {
  std::size_t start = static_cast<std::size_t>(pointer_);
  authority_end_ = find_delimiter(start);
  std::string_view authority = input_.substr(start, authority_end_ - start);
  // Most authorities have no "@": looking for any is quicker than for the last.
  std::size_t at = authority.find('@');
  if (at != std::string_view::npos) at = authority.rfind('@');
  std::string& href = url_.href_;
  href += "//";
  if (at != std::string_view::npos) {
    // 1.4. The first ":" separates the username from the password.
    std::string_view userinfo = authority.substr(0, at);
    std::size_t colon = userinfo.find(':');
    append_percent_encoded(href, userinfo.substr(0, colon), EncodeSet::kUserinfo);
    url_.username_end_ = url_.size();
    if (colon != std::string_view::npos) {
      href += ':';
      append_percent_encoded(href, userinfo.substr(colon + 1), EncodeSet::kUserinfo);
      if (url_.size() == url_.username_end_ + 1) href.pop_back();  // an empty password
    }
    if (url_.size() > url_.scheme_end_ + 3) href += '@';
    // 2.1. Credentials need a host after them.
    if (at + 1 == authority.size()) return fail(kInvalidCredentials);
    start += at + 1;
  } else {
    url_.username_end_ = url_.size();
  }
  url_.host_start_ = url_.size();
  pointer_ = static_cast<std::ptrdiff_t>(start) - 1;
  state_ = State::kHost;
  return Step::kNext;
}

// The host runs to a ":" outside brackets or to the end of the authority, which the
// authority state has found.
Parser::Step Parser::host_state(int) {
  std::size_t start = static_cast<std::size_t>(pointer_);
  std::string_view rest = input_.substr(start, authority_end_ - start);
  std::size_t colon = rest.find(':');
  if (rest.substr(0, colon).find('[') != std::string_view::npos) {
    bool inside_brackets = false;
    for (colon = 0; colon < rest.size(); ++colon) {
      if (rest[colon] == ':' && !inside_brackets) break;
      if (rest[colon] == '[') inside_brackets = true;
      if (rest[colon] == ']') inside_brackets = false;
    }
  }
  std::size_t end = start + std::min(colon, rest.size());
  std::string_view host = input_.substr(start, end - start);
  bool port_follows = end < input_.size() && input_[end] == ':';
  // 2.1 and 3.1. Only a non-special URL without port may have an empty host.
  if (host.empty() && (port_follows || url_.special_)) return fail(kMissingHost);
  if (const char* error = parse_host(host, !url_.special_, url_.href_)) return fail(error);
  url_.has_host_ = true;
  url_.host_end_ = url_.path_start_ = url_.size();
  if (port_follows) {
    pointer_ = static_cast<std::ptrdiff_t>(end);
    state_ = State::kPort;
  } else {
    pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
    state_ = State::kPathStart;
  }
  return Step::kNext;
}

Parser::Step Parser::port_state(int c) {
  if (is_ascii_digit(c)) {
    buffer_ += static_cast<char>(c);
    return Step::kNext;
  }
  if (c != kEof && c != '/' && c != '?' && c != '#' && !is_special_backslash(c)) {
    return fail(kInvalidPort);
  }
  if (!buffer_.empty()) {
    // Leading zeros are allowed; anything above 65535 is refused.
    std::int32_t port = 0;
    for (char digit : buffer_) {
      port = port * 10 + (digit - '0');
      if (port > 65535) return fail(kPortOutOfRange);
    }
    if (port != url_.default_port_) {
      url_.port_ = port;
      url_.href_ += ':';
      url_.href_ += std::to_string(port);
    }
    buffer_.clear();
  }
  url_.path_start_ = url_.size();
  state_ = State::kPathStart;
  --pointer_;
  return Step::kNext;
}

Parser::Step Parser::file_state(int c) {
  url_.set_scheme("file");
  set_empty_host();
  if (c == '/' || c == '\\') {
    state_ = State::kFileSlash;
    return Step::kNext;
  }
  if (base_ != nullptr && base_->scheme_view() == "file") {
    // 4. A relative reference against a file base: its host, path and query unless c
    //    replaces them.
    copy_base_authority();
    copy_base_path();
    if (c == '?') {
      start_query();
      return Step::kNext;
    }
    if (c == '#') {
      copy_base_query();
      start_fragment();
      return Step::kNext;
    }
    if (c == kEof) {
      copy_base_query();
      return Step::kNext;
    }
    if (!starts_with_windows_drive_letter(input_.substr(static_cast<std::size_t>(pointer_)))) {
      shorten_path();
    } else {
      url_.href_.resize(url_.path_start_);
    }
  }
  state_ = State::kPath;
  --pointer_;
  return Step::kNext;
}

Parser::Step Parser::file_slash_state(int c) {
  if (c == '/' || c == '\\') {
    state_ = State::kFileHost;
    return Step::kNext;
  }
  if (base_ != nullptr && base_->scheme_view() == "file") {
    copy_base_authority();
    std::string_view base_drive = first_segment(base_->path_view());
    if (!starts_with_windows_drive_letter(input_.substr(static_cast<std::size_t>(pointer_))) &&
        is_normalized_windows_drive_letter(base_drive)) {
      append_path_segment(base_drive);
    }
  }
  state_ = State::kPath;
  --pointer_;
  return Step::kNext;
}

Parser::Step Parser::file_host_state(int c) {
  if (c != kEof && c != '/' && c != '\\' && c != '?' && c != '#') {
    buffer_ += static_cast<char>(c);
    return Step::kNext;
  }
  --pointer_;
  if (is_windows_drive_letter(buffer_)) {
    // 1. "file://C:/" is a path with a drive letter, not a host; the buffer is its first segment.
    state_ = State::kPath;
  } else if (buffer_.empty()) {
    state_ = State::kPathStart;  // the empty host is set already
  } else {
    url_.href_.resize(url_.host_start_);
    if (const char* error = parse_host(buffer_, false, url_.href_)) return fail(error);
    if (std::string_view(url_.href_).substr(url_.host_start_) == "localhost") {
      url_.href_.resize(url_.host_start_);
    }
    url_.host_end_ = url_.path_start_ = url_.size();
    buffer_.clear();
    state_ = State::kPathStart;
  }
  return Step::kNext;
}

Parser::Step Parser::path_start_state(int c) {
  if (url_.special_) {
    state_ = State::kPath;
    if (c != '/' && c != '\\') --pointer_;
  } else if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  } else if (c != kEof) {
    state_ = State::kPath;
    if (c != '/') --pointer_;
  }
  return Step::kNext;
}

void Parser::shorten_path() {
  // A file URL's lone drive letter stays.
  std::string_view path = current_path();
  if (url_.scheme_view() == "file" && path.size() == 3 &&
      is_normalized_windows_drive_letter(path.substr(1))) {
    return;
  }
  std::size_t last_slash = path.rfind('/');
  if (last_slash != std::string::npos) url_.href_.resize(url_.path_start_ + last_slash);
}

void Parser::append_path_segment(std::string_view segment) {
  url_.href_ += '/';
  url_.href_ += segment;
}

// 1. The end of a segment: resolve dot segments, or append the segment, percent-encoded
//    when `needs_encoding`.
void Parser::finish_path_segment(std::string_view segment, int c, bool needs_encoding) {
  if (may_be_dot_segment(segment)) {
    bool slash_follows = c == '/' || is_special_backslash(c);
    if (is_double_dot_segment(segment)) {
      shorten_path();
      if (!slash_follows) append_path_segment("");
      return;
    }
    if (is_single_dot_segment(segment)) {
      if (!slash_follows) append_path_segment("");
      return;
    }
  }
  bool first_segment = current_path().empty();
  url_.href_ += '/';
  if (needs_encoding) {
    append_percent_encoded(url_.href_, segment, EncodeSet::kPath);
  } else {
    url_.href_ += segment;
  }
  // 1.4.1. A file URL's drive letter is written "C:".
  if (first_segment && url_.scheme_view() == "file" && is_windows_drive_letter(segment)) {
    url_.href_[url_.path_start_ + 2] = ':';
  }
}

void Parser::enter_query_or_fragment(int c) {
  if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  }
}

Parser::Step Parser::path_state(int c) {
  if (ends_path_segment(c)) {
    finish_path_segment(buffer_, c, false);
    buffer_.clear();
    enter_query_or_fragment(c);
    return Step::kNext;
  }
  if (!buffer_.empty()) {
    append_percent_encoded(buffer_, static_cast<unsigned char>(c), EncodeSet::kPath);
    return Step::kNext;
  }
  // 2. A whole segment and the code point that ends it at once.
  std::size_t start = static_cast<std::size_t>(pointer_);
  bool needs_encoding = false;
  std::size_t end = find_segment_end(start, needs_encoding);
  int delimiter = end < input_.size() ? static_cast<unsigned char>(input_[end]) : kEof;
  pointer_ = static_cast<std::ptrdiff_t>(end);
  finish_path_segment(input_.substr(start, end - start), delimiter, needs_encoding);
  enter_query_or_fragment(delimiter);
  return Step::kNext;
}

Parser::Step Parser::opaque_path_state(int c) {
  if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  } else if (c == ' ') {
    // A space just before the query or fragment would be lost to trimming when the
    // serialisation is parsed again, so it is encoded.
    bool ends_path = remaining_starts_with('?') || remaining_starts_with('#');
    url_.href_ += ends_path ? "%20" : " ";
  } else if (c != kEof) {
    append_percent_encoded(url_.href_, static_cast<unsigned char>(c), EncodeSet::kC0Control);
  }
  return Step::kNext;
}

// Encoding the run up to the fragment at once equals the standard's percent-encoding of the
// buffer at the end, since the query is always encoded as UTF-8.
void Parser::append_query_run() {
  EncodeSet set = url_.special_ ? EncodeSet::kSpecialQuery : EncodeSet::kQuery;
  std::size_t start = static_cast<std::size_t>(pointer_);
  std::size_t end = input_.find('#', start);
  if (end == std::string_view::npos) end = input_.size();
  append_percent_encoded(url_.href_, input_.substr(start, end - start), set);
  pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
}

Parser::Step Parser::query_state(int c) {
  if (c == '#') {
    start_fragment();
  } else if (c != kEof) {
    append_query_run();
  }
  return Step::kNext;
}

void Parser::append_fragment_run() {
  std::string_view rest = input_.substr(static_cast<std::size_t>(pointer_));
  append_percent_encoded(url_.href_, rest, EncodeSet::kFragment);
  pointer_ = size() - 1;
}

Parser::Step Parser::fragment_state(int c) {
  if (c != kEof) append_fragment_run();
  return Step::kNext;
}

}  // namespace url::detail
