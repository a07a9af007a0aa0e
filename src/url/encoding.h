// Percent-encoding, percent-decoding and the small code point classes the parser uses.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace url::detail {

// Each percent-encode set is a bit; a byte belongs to a set when its bit is set in
// the table below. Every byte of a non-ASCII code point belongs to every set.
enum class EncodeSet : std::uint8_t {
  kC0Control = 1 << 0,
  kFragment = 1 << 1,
  kQuery = 1 << 2,
  kSpecialQuery = 1 << 3,
  kPath = 1 << 4,
  kUserinfo = 1 << 5,
  kComponent = 1 << 6,
  kFormUrlencoded = 1 << 7,
};

namespace encode_table {

constexpr std::uint8_t bit(EncodeSet set) { return static_cast<std::uint8_t>(set); }

constexpr bool in_c0(unsigned c) { return c < 0x20 || c > 0x7E; }
constexpr bool in_fragment(unsigned c) {
  return in_c0(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
constexpr bool in_query(unsigned c) {
  return in_c0(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
constexpr bool in_special_query(unsigned c) { return in_query(c) || c == '\''; }
constexpr bool in_path(unsigned c) {
  return in_query(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
}
constexpr bool in_userinfo(unsigned c) {
  return in_path(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
         (c >= '[' && c <= ']') || c == '|';
}
constexpr bool in_component(unsigned c) {
  return in_userinfo(c) || (c >= '$' && c <= '&') || c == '+' || c == ',';
}
constexpr bool in_form(unsigned c) {
  return in_component(c) || c == '!' || (c >= '\'' && c <= ')') || c == '~';
}

constexpr std::array<std::uint8_t, 256> make() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    std::uint8_t bits = 0;
    if (in_c0(c)) bits |= bit(EncodeSet::kC0Control);
    if (in_fragment(c)) bits |= bit(EncodeSet::kFragment);
    if (in_query(c)) bits |= bit(EncodeSet::kQuery);
    if (in_special_query(c)) bits |= bit(EncodeSet::kSpecialQuery);
    if (in_path(c)) bits |= bit(EncodeSet::kPath);
    if (in_userinfo(c)) bits |= bit(EncodeSet::kUserinfo);
    if (in_component(c)) bits |= bit(EncodeSet::kComponent);
    if (in_form(c)) bits |= bit(EncodeSet::kFormUrlencoded);
    table[c] = bits;
  }
  return table;
}

inline constexpr std::array<std::uint8_t, 256> kSets = make();

}  // namespace encode_table

inline bool in_encode_set(unsigned char c, EncodeSet set) {
  return (encode_table::kSets[c] & encode_table::bit(set)) != 0;
}

// Appends the byte, or its "%XX" form when it belongs to `set`. Applied to each byte of
// a UTF-8 sequence this is the standard's "UTF-8 percent-encode" of the code point.
inline void append_percent_encoded(std::string& out, unsigned char c, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (in_encode_set(c, set)) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  } else {
    out += static_cast<char>(c);
  }
}

// UTF-8 percent-encodes every code point of `text` with `set`, appending to `out`.
void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set);

// Percent-decodes `text` into bytes.
std::string percent_decode(std::string_view text);

// Copies `input` with every invalid UTF-8 sequence replaced by U+FFFD, the way the
// Encoding Standard's UTF-8 decoder does (one replacement per maximal subpart).
// Answers false, leaving `out` untouched, when `input` is valid already.
bool replace_invalid_utf8(std::string_view input, std::string& out);

inline bool is_ascii_alpha(int c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_alphanumeric(int c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
inline bool is_ascii_hex_digit(int c) {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline int hex_value(int c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

}  // namespace url::detail
