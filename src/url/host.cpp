#include "url/host.h"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <optional>

#include "url/encoding.h"

namespace url::detail {
namespace {

constexpr const char* kInvalidIpv6 = "Invalid URL: invalid IPv6 address";
constexpr const char* kInvalidIpv4 = "Invalid URL: invalid IPv4 address";
constexpr const char* kForbiddenHostCodePoint = "Invalid URL: forbidden code point in host";
constexpr const char* kInvalidDomain = "Invalid URL: invalid domain name";

constexpr bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

constexpr bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// ---- IPv6 ----

using Ipv6Address = std::array<std::uint16_t, 8>;

// Reads the dotted IPv4 tail of an IPv6 address into pieces 6 and 7 (or wherever
// `piece_index` is). `pointer` is at the tail's first digit.
bool parse_ipv4_in_ipv6(std::string_view input, std::size_t& pointer, Ipv6Address& address,
                        int& piece_index) {
  // 5.3. If pieceIndex is greater than 6, validation error, return failure.
  if (piece_index > 6) return false;
  int numbers_seen = 0;
  while (pointer < input.size()) {
    int ipv4_piece = -1;
    if (numbers_seen > 0) {
      if (input[pointer] == '.' && numbers_seen < 4) {
        ++pointer;
      } else {
        return false;
      }
    }
    if (pointer >= input.size() || !is_ascii_digit(input[pointer])) return false;
    while (pointer < input.size() && is_ascii_digit(input[pointer])) {
      int number = input[pointer] - '0';
      if (ipv4_piece == -1) {
        ipv4_piece = number;
      } else if (ipv4_piece == 0) {
        return false;  // no leading zeros
      } else {
        ipv4_piece = ipv4_piece * 10 + number;
      }
      if (ipv4_piece > 255) return false;
      ++pointer;
    }
    address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
    ++numbers_seen;
    if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
  }
  return numbers_seen == 4;
}

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t pointer = 0;
  auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  auto at_end = [&] { return pointer >= input.size(); };

  // 5. A leading "::" compresses from the start.
  if (at(0) == ':') {
    if (at(1) != ':') return std::nullopt;
    pointer += 2;
    compress = ++piece_index;
  }
  while (!at_end()) {
    if (piece_index == 8) return std::nullopt;
    if (input[pointer] == ':') {
      if (compress != -1) return std::nullopt;
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && !at_end() && is_ascii_hex_digit(input[pointer])) {
      value = value * 0x10 + hex_value(input[pointer]);
      ++pointer;
      ++length;
    }
    if (!at_end() && input[pointer] == '.') {
      if (length == 0) return std::nullopt;
      pointer -= length;
      if (!parse_ipv4_in_ipv6(input, pointer, address, piece_index)) return std::nullopt;
      break;
    }
    if (!at_end() && input[pointer] == ':') {
      ++pointer;
      if (at_end()) return std::nullopt;
    } else if (!at_end()) {
      return std::nullopt;
    }
    address[piece_index++] = static_cast<std::uint16_t>(value);
  }
  if (compress != -1) {
    // 7. Move the pieces after the compression to the end.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

void append_hex(std::string& out, unsigned value) {
  static constexpr char kHex[] = "0123456789abcdef";
  char digits[4];
  int n = 0;
  do {
    digits[n++] = kHex[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (n > 0) out += digits[--n];
}

void serialize_ipv6(const Ipv6Address& address, std::string& out) {
  // 2. The first longest run of two or more zero pieces is compressed.
  int compress = -1;
  int best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int start = i;
    while (i < 8 && address[i] == 0) ++i;
    if (i - start > best_length) {
      best_length = i - start;
      compress = start;
    }
  }
  out += '[';
  for (int i = 0; i < 8; ++i) {
    if (i == compress) {
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    append_hex(out, address[i]);
    if (i != 7) out += ':';
  }
  out += ']';
}

// ---- IPv4 ----

// The IPv4 number parser. Values saturate above 2^32 so that overflow stays detectable.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  if (input.empty()) return 0;
  constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;
  std::uint64_t value = 0;
  for (char c : input) {
    int digit;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = hex_value(c);
    } else if (is_ascii_digit(c) && c - '0' < radix) {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    if (value > kSaturated) value = kSaturated;
  }
  return value;
}

bool ends_in_a_number(std::string_view domain) {
  if (domain.empty()) return false;
  if (domain.back() == '.') {
    domain.remove_suffix(1);
  }
  // Every number form ends in a hexadecimal digit, or in "x" for "0x": most domains end here.
  if (domain.empty()) return false;
  char last_char = domain.back();
  if (!is_ascii_hex_digit(last_char) && (last_char | 0x20) != 'x') return false;
  std::size_t dot = domain.rfind('.');
  std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  // Every number form starts with a digit ("0x" too): most domains end here.
  if (last.empty() || !is_ascii_digit(last[0])) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_ascii_digit(c);
  return all_digits || parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  // 2. A trailing dot is allowed once.
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  while (true) {
    std::size_t dot = input.find('.');
    std::string_view part = input.substr(0, dot);
    if (count == 4) return std::nullopt;  // 3. more than four parts
    auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    input.remove_prefix(dot + 1);
  }
  // 7. Every part but the last must fit in a byte.
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // 8. The last part fills the remaining bytes.
  if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  std::uint64_t ipv4 = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

void serialize_ipv4(std::uint32_t address, std::string& out) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
}

// ---- Domains ----

const UIDNA* uts46() {
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened = uidna_openUTS46(
        UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
    return U_SUCCESS(status) ? opened : nullptr;
  }();
  return idna;
}

// UTS #46 ToASCII with CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength all false.
// ICU always checks hyphens and lengths, so those error bits are ignored.
bool uts46_to_ascii(std::string_view domain, std::string& out) {
  constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                     UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                                     UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                     UIDNA_ERROR_HYPHEN_3_4;
  const UIDNA* idna = uts46();
  if (idna == nullptr) return false;
  out.resize(domain.size() * 4 + 16);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                            out.data(), static_cast<int32_t>(out.size()), &info,
                                            &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0) return false;
    out.resize(static_cast<std::size_t>(length));
    return true;
  }
  return false;
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

enum class AsciiDomain { kDone, kForbidden, kNotPlainAscii };

// What a byte of a domain asks of plain_ascii_domain_to_ascii, as bits.
enum DomainByte : std::uint8_t { kUpper = 1, kNotPlain = 2, kForbidden = 4 };

constexpr std::array<std::uint8_t, 256> kDomainBytes = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    if (c >= 'A' && c <= 'Z') table[c] = kUpper;
    if (c >= 0x80 || c == '%') table[c] = kNotPlain;
    auto byte = static_cast<unsigned char>(c);
    if (c != '%' && is_forbidden_domain_code_point(byte)) table[c] = kForbidden;
  }
  return table;
}();

// The common case: a domain of ASCII without "%" is only lower-cased, once it is known to
// hold no forbidden domain code point. Anything else needs percent-decoding and maybe ToASCII.
AsciiDomain plain_ascii_domain_to_ascii(std::string_view domain, std::string& out) {
  std::uint8_t seen = 0;
  for (char c : domain) seen |= kDomainBytes[static_cast<unsigned char>(c)];
  // A forbidden code point fails the slow path too, whatever else the domain holds.
  if (seen & kForbidden) return AsciiDomain::kForbidden;
  if (seen & kNotPlain) return AsciiDomain::kNotPlainAscii;
  if (seen & kUpper) {
    for (char c : domain) out += ascii_lower(c);
  } else {
    out += domain;
  }
  return AsciiDomain::kDone;
}

const char* domain_to_ascii(std::string_view domain, std::string& out) {
  // An ASCII domain is only lower-cased, whatever ToASCII would say of its labels: the web
  // depends on hosts such as "xn--" or "a--b" working. This also keeps ICU off the common path.
  if (is_ascii(domain)) {
    out.resize(domain.size());
    for (std::size_t i = 0; i < domain.size(); ++i) out[i] = ascii_lower(domain[i]);
  } else if (!uts46_to_ascii(domain, out)) {
    return kInvalidDomain;
  }
  if (out.empty()) return kInvalidDomain;
  for (char c : out) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
      return kForbiddenHostCodePoint;
    }
  }
  return nullptr;
}

const char* parse_opaque_host(std::string_view input, std::string& out) {
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return kForbiddenHostCodePoint;
  }
  append_percent_encoded(out, input, EncodeSet::kC0Control);
  return nullptr;
}

// 7. A domain that ends in a number is an IPv4 address or nothing. The domain is what `out`
//    holds from `start` on.
const char* ipv4_or_domain(std::string& out, std::size_t start) {
  std::string_view host = std::string_view(out).substr(start);
  if (!ends_in_a_number(host)) return nullptr;
  auto address = parse_ipv4(host);
  if (!address) return kInvalidIpv4;
  out.resize(start);
  serialize_ipv4(*address, out);
  return nullptr;
}

}  // namespace

const char* parse_host(std::string_view input, bool is_opaque, std::string& out) {
  // 1. A bracketed IPv6 address.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return kInvalidIpv6;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return kInvalidIpv6;
    serialize_ipv6(*address, out);
    return nullptr;
  }
  // 2. Hosts of non-special URLs are opaque.
  if (is_opaque) return parse_opaque_host(input, out);
  std::size_t start = out.size();
  switch (plain_ascii_domain_to_ascii(input, out)) {
    case AsciiDomain::kForbidden: return kForbiddenHostCodePoint;
    case AsciiDomain::kDone: return ipv4_or_domain(out, start);
    case AsciiDomain::kNotPlainAscii: break;
  }
  // 4. domain = UTF-8 decode without BOM of the percent-decoding of input; invalid UTF-8
  //    becomes U+FFFD, which ToASCII refuses as ICU does for ill-formed input.
  std::string decoded;
  if (input.find('%') != std::string_view::npos) {
    decoded = percent_decode(input);
    input = decoded;
  }
  std::string ascii;
  if (const char* error = domain_to_ascii(input, ascii)) return error;
  out += ascii;
  return ipv4_or_domain(out, start);
}

}  // namespace url::detail
