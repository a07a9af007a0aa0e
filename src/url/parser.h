// The basic URL parser, as a state machine over the preprocessed input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "url/url.h"

namespace url::detail {

// Classes of bytes the scans look for, as bits. "/", "?" and "#" end an authority and a
// path segment; so does "\\" in special URLs. The path percent-encode set is here too, so
// that a path segment takes one scan.
enum ByteClass : std::uint8_t { kEndsComponent = 1, kBackslash = 2, kPathEncoded = 4 };

enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

class Parser {
 public:
  // `input` must be valid UTF-8 with the leading and trailing C0 controls and spaces
  // and every tab and newline already removed.
  Parser(std::string_view input, const Url* base, Url& url) : input_(input), base_(base), url_(url) {}

  // Runs the state machine; answers nullptr on success, otherwise the failure's reason.
  const char* run();

 private:
  static constexpr int kEof = -1;
  enum class Step { kNext, kFail };

  int c() const { return pointer_ < size() ? static_cast<unsigned char>(input_[pointer_]) : kEof; }
  std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(input_.size()); }
  std::string_view remaining() const;
  // The first "/", "?" or "#" ("\\" too for special URLs) from `from` on, or the input's end.
  std::size_t find_delimiter(std::size_t from) const;
  // find_delimiter for a path segment, telling also whether the segment needs percent-encoding.
  std::size_t find_segment_end(std::size_t from, bool& needs_encoding) const;
  // The byte classes that end an authority or a path segment.
  std::uint8_t delimiters() const {
    return url_.special_ ? kEndsComponent | kBackslash : kEndsComponent;
  }
  bool remaining_starts_with(char c) const;
  Step fail(const char* reason) {
    error_ = reason;
    return Step::kFail;
  }
  Step dispatch(int c);

  Step scheme_start_state(int c);
  Step scheme_state(int c);
  Step no_scheme_state(int c);
  Step special_relative_or_authority_state(int c);
  Step path_or_authority_state(int c);
  Step relative_state(int c);
  Step relative_slash_state(int c);
  Step special_authority_slashes_state(int c);
  Step special_authority_ignore_slashes_state(int c);
  Step authority_state(int c);
  Step host_state(int c);
  Step port_state(int c);
  Step file_state(int c);
  Step file_slash_state(int c);
  Step file_host_state(int c);
  Step path_start_state(int c);
  Step path_state(int c);
  Step opaque_path_state(int c);
  Step query_state(int c);
  Step fragment_state(int c);

  bool is_special_backslash(int c) const { return c == '\\' && url_.special_; }
  bool ends_authority(int c) const { return c == '/' || c == '?' || c == '#' || is_special_backslash(c); }
  bool ends_path_segment(int c) const { return c == kEof || ends_authority(c); }
  // The path written so far; the path is the last component while it is being parsed.
  std::string_view current_path() const {
    return std::string_view(url_.href_).substr(url_.path_start_);
  }
  void shorten_path();
  void append_path_segment(std::string_view segment);
  void start_query();
  void start_fragment();
  void set_empty_host();
  void copy_base_authority();
  void copy_base_path();
  void copy_base_query();
  void finish_path_segment(std::string_view segment, int c, bool needs_encoding);
  void enter_query_or_fragment(int c);
  void append_query_run();
  void append_fragment_run();

  std::string_view input_;
  const Url* base_;
  Url& url_;
  State state_ = State::kSchemeStart;
  std::ptrdiff_t pointer_ = 0;
  std::string buffer_;
  std::size_t authority_end_ = 0;  // found by the authority state for the host state
  const char* error_ = nullptr;
};

}  // namespace url::detail
