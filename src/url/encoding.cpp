#include "url/encoding.h"

namespace url::detail {

void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set) {
  // Copies runs that need no encoding as blocks: most text has none.
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run_end = i;
    while (run_end < text.size() && !in_encode_set(static_cast<unsigned char>(text[run_end]), set)) {
      ++run_end;
    }
    out.append(text.data() + i, run_end - i);
    if (run_end == text.size()) break;
    append_percent_encoded(out, static_cast<unsigned char>(text[run_end]), set);
    i = run_end + 1;
  }
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size() && is_ascii_hex_digit(text[i + 1]) &&
        is_ascii_hex_digit(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The UTF-8 decoder's state for one sequence in progress.
struct Utf8Sequence {
  std::size_t start = 0;
  int bytes_needed = 0;
  int bytes_seen = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;

  void reset() { *this = Utf8Sequence{}; }
};

// Starts a sequence at lead byte `b`; false when `b` cannot start one.
bool start_sequence(Utf8Sequence& seq, unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) {
    seq.bytes_needed = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    if (b == 0xE0) seq.lower = 0xA0;
    if (b == 0xED) seq.upper = 0x9F;
    seq.bytes_needed = 2;
  } else if (b >= 0xF0 && b <= 0xF4) {
    if (b == 0xF0) seq.lower = 0x90;
    if (b == 0xF4) seq.upper = 0x8F;
    seq.bytes_needed = 3;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Valid input, the common case, is only read: the copy starts at the first replacement.
bool replace_invalid_utf8(std::string_view input, std::string& out) {
  std::string result;
  bool replaced = false;
  std::size_t copied = 0;  // input before this is in result already
  auto replace = [&](std::size_t bad_start, std::size_t bad_end) {
    result.append(input.substr(copied, bad_start - copied));
    result += kReplacement;
    copied = bad_end;
    replaced = true;
  };
  Utf8Sequence seq;
  for (std::size_t i = 0; i < input.size(); ++i) {
    auto b = static_cast<unsigned char>(input[i]);
    if (seq.bytes_needed == 0) {
      if (b < 0x80) continue;
      if (start_sequence(seq, b)) {
        seq.start = i;
      } else {
        replace(i, i + 1);
      }
      continue;
    }
    if (b < seq.lower || b > seq.upper) {
      // The sequence so far is a maximal subpart: replace it and read `b` afresh.
      replace(seq.start, i);
      seq.reset();
      --i;
      continue;
    }
    seq.lower = 0x80;
    seq.upper = 0xBF;
    if (++seq.bytes_seen == seq.bytes_needed) seq.reset();
  }
  if (seq.bytes_needed != 0) replace(seq.start, input.size());
  if (!replaced) return false;
  result.append(input.substr(copied));
  out = std::move(result);
  return true;
}

}  // namespace url::detail
