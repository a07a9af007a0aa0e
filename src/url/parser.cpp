#include "url/parser.h"

#include "url/encoding.h"
#include "url/host.h"

namespace url::detail {
namespace {

constexpr const char* kMissingScheme = "Invalid URL: missing scheme";
constexpr const char* kMissingHost = "Invalid URL: missing host";
constexpr const char* kInvalidPort = "Invalid URL: invalid port";
constexpr const char* kPortOutOfRange = "Invalid URL: port out of range";
constexpr const char* kInvalidCredentials = "Invalid URL: credentials without host";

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

std::string_view Parser::remaining() const {
  std::ptrdiff_t start = pointer_ + 1;
  return start < size() ? input_.substr(static_cast<std::size_t>(start)) : std::string_view();
}

bool Parser::remaining_starts_with(char ch) const {
  return pointer_ + 1 < size() && input_[static_cast<std::size_t>(pointer_ + 1)] == ch;
}

const char* Parser::run() {
  for (;; ++pointer_) {
    if (dispatch(c()) == Step::kFail) return error_;
    if (pointer_ >= size()) return nullptr;
  }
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

Parser::Step Parser::scheme_start_state(int c) {
  if (is_ascii_alpha(c)) {
    buffer_ += ascii_lower(static_cast<char>(c));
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
  if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
    buffer_ += ascii_lower(static_cast<char>(c));
    while (pointer_ + 1 < size()) {
      char next = input_[static_cast<std::size_t>(pointer_ + 1)];
      if (!is_ascii_alphanumeric(next) && next != '+' && next != '-' && next != '.') break;
      buffer_ += ascii_lower(next);
      ++pointer_;
    }
    return Step::kNext;
  }
  if (c != ':') {
    // 3. No scheme after all: start over from the first code point.
    buffer_.clear();
    state_ = State::kNoScheme;
    pointer_ = -1;
    return Step::kNext;
  }
  // 2. c is ":".
  url_.set_scheme(buffer_);
  buffer_.clear();
  if (url_.scheme_ == "file") {
    state_ = State::kFile;
  } else if (url_.special_ && base_ != nullptr && base_->scheme_ == url_.scheme_) {
    state_ = State::kSpecialRelativeOrAuthority;
  } else if (url_.special_) {
    state_ = State::kSpecialAuthoritySlashes;
  } else if (remaining_starts_with('/')) {
    state_ = State::kPathOrAuthority;
    ++pointer_;
  } else {
    url_.path_.clear();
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
    url_.set_scheme(base_->scheme_);
    url_.path_ = base_->path_;
    url_.has_opaque_path_ = true;
    url_.query_ = base_->query_;
    url_.has_query_ = base_->has_query_;
    url_.set_fragment("");
    state_ = State::kFragment;
  } else if (base_->scheme_ != "file") {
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

void Parser::copy_base_authority() {
  url_.username_ = base_->username_;
  url_.password_ = base_->password_;
  url_.host_ = base_->host_;
  url_.has_host_ = base_->has_host_;
  url_.port_ = base_->port_;
}

Parser::Step Parser::relative_state(int c) {
  url_.set_scheme(base_->scheme_);
  if (c == '/' || is_special_backslash(c)) {
    state_ = State::kRelativeSlash;
    return Step::kNext;
  }
  // 5. Everything up to the path comes from the base.
  copy_base_authority();
  url_.path_ = base_->path_;
  url_.query_ = base_->query_;
  url_.has_query_ = base_->has_query_;
  if (c == '?') {
    url_.set_query("");
    state_ = State::kQuery;
  } else if (c == '#') {
    url_.set_fragment("");
    state_ = State::kFragment;
  } else if (c != kEof) {
    url_.clear_query();
    shorten_path();
    state_ = State::kPath;
    --pointer_;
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

Parser::Step Parser::authority_state(int c) {
  if (c == '@') {
    // 1. Everything so far was credentials; a later "@" makes the earlier one data.
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    for (char code_point : buffer_) {
      if (code_point == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      std::string& target = password_token_seen_ ? url_.password_ : url_.username_;
      append_percent_encoded(target, static_cast<unsigned char>(code_point), EncodeSet::kUserinfo);
    }
    buffer_.clear();
  } else if (c == kEof || c == '/' || c == '?' || c == '#' || is_special_backslash(c)) {
    // 2. The authority ends here: go back and read it again as a host.
    if (at_sign_seen_ && buffer_.empty()) return fail(kInvalidCredentials);
    pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = State::kHost;
  } else {
    buffer_ += static_cast<char>(c);
  }
  return Step::kNext;
}

Parser::Step Parser::host_state(int c) {
  if (c == ':' && !inside_brackets_) {
    // 2. A port follows.
    if (buffer_.empty()) return fail(kMissingHost);
    if (const char* error = parse_host(buffer_, !url_.special_, url_.host_)) return fail(error);
    url_.has_host_ = true;
    buffer_.clear();
    state_ = State::kPort;
  } else if (c == kEof || c == '/' || c == '?' || c == '#' || is_special_backslash(c)) {
    // 3. The host ends here.
    --pointer_;
    if (url_.special_ && buffer_.empty()) return fail(kMissingHost);
    if (const char* error = parse_host(buffer_, !url_.special_, url_.host_)) return fail(error);
    url_.has_host_ = true;
    buffer_.clear();
    state_ = State::kPathStart;
  } else {
    if (c == '[') inside_brackets_ = true;
    if (c == ']') inside_brackets_ = false;
    buffer_ += static_cast<char>(c);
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
    url_.port_ = port == url_.default_port_ ? -1 : port;
    buffer_.clear();
  }
  state_ = State::kPathStart;
  --pointer_;
  return Step::kNext;
}

Parser::Step Parser::file_state(int c) {
  url_.set_scheme("file");
  url_.set_host("");
  if (c == '/' || c == '\\') {
    state_ = State::kFileSlash;
    return Step::kNext;
  }
  if (base_ != nullptr && base_->scheme_ == "file") {
    // 4. A relative reference against a file base.
    url_.host_ = base_->host_;
    url_.has_host_ = base_->has_host_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    url_.has_query_ = base_->has_query_;
    if (c == '?') {
      url_.set_query("");
      state_ = State::kQuery;
      return Step::kNext;
    }
    if (c == '#') {
      url_.set_fragment("");
      state_ = State::kFragment;
      return Step::kNext;
    }
    if (c != kEof) {
      url_.clear_query();
      if (!starts_with_windows_drive_letter(input_.substr(static_cast<std::size_t>(pointer_)))) {
        shorten_path();
      } else {
        url_.path_.clear();
      }
    } else {
      return Step::kNext;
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
  if (base_ != nullptr && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    url_.has_host_ = base_->has_host_;
    std::string_view base_drive = first_segment(base_->path_);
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
    url_.set_host("");
    state_ = State::kPathStart;
  } else {
    if (const char* error = parse_host(buffer_, false, url_.host_)) return fail(error);
    if (url_.host_ == "localhost") url_.host_.clear();
    url_.has_host_ = true;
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
    url_.set_query("");
    state_ = State::kQuery;
  } else if (c == '#') {
    url_.set_fragment("");
    state_ = State::kFragment;
  } else if (c != kEof) {
    state_ = State::kPath;
    if (c != '/') --pointer_;
  }
  return Step::kNext;
}

void Parser::shorten_path() {
  // A file URL's lone drive letter stays.
  if (url_.scheme_ == "file" && url_.path_.size() == 3 &&
      is_normalized_windows_drive_letter(std::string_view(url_.path_).substr(1))) {
    return;
  }
  std::size_t last_slash = url_.path_.rfind('/');
  if (last_slash != std::string::npos) url_.path_.resize(last_slash);
}

void Parser::append_path_segment(std::string_view segment) {
  url_.path_ += '/';
  url_.path_ += segment;
}

// 1. The end of a segment: resolve dot segments and append it.
void Parser::finish_path_segment(int c) {
  bool slash_follows = c == '/' || is_special_backslash(c);
  if (is_double_dot_segment(buffer_)) {
    shorten_path();
    if (!slash_follows) append_path_segment("");
  } else if (is_single_dot_segment(buffer_)) {
    if (!slash_follows) append_path_segment("");
  } else {
    if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) {
      buffer_[1] = ':';
    }
    append_path_segment(buffer_);
  }
  buffer_.clear();
}

// 2. Percent-encodes the run of ordinary code points that starts at the pointer.
void Parser::append_path_run() {
  while (true) {
    append_percent_encoded(buffer_, static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)]),
                           EncodeSet::kPath);
    if (pointer_ + 1 >= size()) return;
    char next = input_[static_cast<std::size_t>(pointer_ + 1)];
    if (next == '/' || next == '?' || next == '#' || is_special_backslash(next)) return;
    ++pointer_;
  }
}

Parser::Step Parser::path_state(int c) {
  if (c == kEof || c == '/' || is_special_backslash(c) || c == '?' || c == '#') {
    finish_path_segment(c);
    if (c == '?') {
      url_.set_query("");
      state_ = State::kQuery;
    } else if (c == '#') {
      url_.set_fragment("");
      state_ = State::kFragment;
    }
  } else {
    append_path_run();
  }
  return Step::kNext;
}

Parser::Step Parser::opaque_path_state(int c) {
  if (c == '?') {
    url_.set_query("");
    state_ = State::kQuery;
  } else if (c == '#') {
    url_.set_fragment("");
    state_ = State::kFragment;
  } else if (c == ' ') {
    // A space just before the query or fragment would be lost to trimming when the
    // serialisation is parsed again, so it is encoded.
    bool ends_path = remaining_starts_with('?') || remaining_starts_with('#');
    url_.path_ += ends_path ? "%20" : " ";
  } else if (c != kEof) {
    append_percent_encoded(url_.path_, static_cast<unsigned char>(c), EncodeSet::kC0Control);
  }
  return Step::kNext;
}

// Encoding each byte as it comes equals the standard's percent-encoding of the buffer at
// the end, since the query is always encoded as UTF-8.
void Parser::append_query_run() {
  EncodeSet set = url_.special_ ? EncodeSet::kSpecialQuery : EncodeSet::kQuery;
  while (true) {
    append_percent_encoded(url_.query_, static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)]), set);
    if (pointer_ + 1 >= size() || input_[static_cast<std::size_t>(pointer_ + 1)] == '#') return;
    ++pointer_;
  }
}

Parser::Step Parser::query_state(int c) {
  if (c == '#') {
    url_.set_fragment("");
    state_ = State::kFragment;
  } else if (c != kEof) {
    append_query_run();
  }
  return Step::kNext;
}

void Parser::append_fragment_run() {
  std::string_view rest = input_.substr(static_cast<std::size_t>(pointer_));
  append_percent_encoded(url_.fragment_, rest, EncodeSet::kFragment);
  pointer_ = size() - 1;
}

Parser::Step Parser::fragment_state(int c) {
  if (c != kEof) append_fragment_run();
  return Step::kNext;
}

}  // namespace url::detail
