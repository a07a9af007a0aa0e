/*
 * Builds the input lists on which url_bench.cpp and url_compare.cpp time the URL parser. One list
 * comes from Generator, which appends each address from scheme to fragment and takes its choices
 * from one seeded random engine, so adding, removing or reordering a draw changes the addresses
 * after it. The other is read from a test data file and may pair an input with a base.
 */
#include "corpus.h"

#include <array>
#include <filesystem>
#include <random>

#include "wpt_cases.h"

namespace urlbench {
namespace {

constexpr std::array kWords = {
    "news", "mail", "shop", "blog", "docs", "api", "static", "images", "video", "search",
    "account", "login", "cart", "product", "category", "article", "2024", "index.html",
    "wiki", "Main_Page", "users", "profile", "settings", "help", "en-US", "assets", "v2",
    "download", "release-notes", "photos", "maps", "weather", "sports", "finance", "travel"};
constexpr std::array kDomains = {
    "example", "wikipedia", "github", "mozilla", "debian", "kernel", "python", "gnome",
    "openstreetmap", "archive", "stackexchange", "reddit", "bbc", "nytimes", "weather-service"};
constexpr std::array kTlds = {"com", "org", "net", "de", "co.uk", "io", "fr", "jp", "info"};
// Raw UTF-8, so BM_GeneratedAsciiHosts can drop these by their bytes of 0x80 and above.
constexpr std::array kIdnHosts = {"bücher.example", "münchen.de", "日本語.jp", "пример.рф",
                                  "café.fr", "straße.de", "παράδειγμα.gr", "例え.テスト"};
constexpr std::array kIpv6Hosts = {"[2001:db8::1]", "[::1]", "[fe80::1ff:fe23:4567:890a]",
                                   "[2001:DB8:0:0:8:800:200C:417A]", "[::ffff:192.0.2.128]"};
constexpr std::array kQueryKeys = {"q", "id", "page", "lang", "utm_source", "ref", "sort", "s"};
constexpr std::array kQueryValues = {"1", "en", "hello+world", "a%20b", "2024-01-01", "true",
                                     "search%20terms", "caf%C3%A9", "x"};

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  std::string address() {
    std::string out = chance(70) ? "https://" : "http://";
    out += host();
    // Ports run from 1024 to 61023, inside the 16-bit range.
    if (chance(5)) out += ":" + std::to_string(1024 + below(60000));
    int segments = static_cast<int>(below(6));
    for (int i = 0; i < segments; ++i) out += "/" + std::string(pick(kWords));
    // With no segments the slash is certain, so a query or fragment still follows a path.
    if (segments == 0 || chance(20)) out += "/";
    if (chance(40)) {
      int pairs = 1 + static_cast<int>(below(4));
      for (int i = 0; i < pairs; ++i) {
        out += i == 0 ? "?" : "&";
        out += std::string(pick(kQueryKeys)) + "=" + pick(kQueryValues);
      }
    }
    if (chance(15)) out += "#" + std::string(pick(kWords));
    return out;
  }

 private:
  std::string host() {
    // One draw settles the kind of host: 0 to 3 is IDN, 4 to 6 IPv6, 7 to 9 IPv4, and the other 90
    // in 100 are built from names.
    unsigned kind = below(100);
    if (kind < 4) return pick(kIdnHosts);
    if (kind < 7) return pick(kIpv6Hosts);
    if (kind < 10) {
      return std::to_string(below(256)) + "." + std::to_string(below(256)) + "." +
             std::to_string(below(256)) + "." + std::to_string(below(256));
    }
    std::string host;
    if (chance(60)) host += std::string(chance(50) ? "www" : pick(kWords)) + ".";
    host += pick(kDomains);
    host += ".";
    host += pick(kTlds);
    if (chance(5)) host[0] = static_cast<char>(host[0] - 'a' + 'A');  // some upper case
    return host;
  }

  // The distribution includes both ends, hence n - 1; n must be at least 1, since 0 would wrap to
  // the largest unsigned value.
  unsigned below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(random_); }
  bool chance(unsigned percent) { return below(100) < percent; }
  template <typename Array>
  const char* pick(const Array& items) {
    return items[below(static_cast<unsigned>(items.size()))];
  }

  std::mt19937 random_;
};

}  // namespace

std::vector<Input> generated_addresses(std::size_t count) {
  // A new engine with the same seed on each call, so a shorter list is the beginning of a longer
  // one.
  Generator generator(20240611);
  std::vector<Input> inputs;
  inputs.reserve(count);
  for (std::size_t i = 0; i < count; ++i) inputs.push_back({generator.address(), std::nullopt});
  return inputs;
}

std::vector<Input> wpt_inputs(const std::string& path) {
  std::vector<Input> inputs;
  // An absent file is no error here: parse_all skips the benchmark on the empty list.
  if (!std::filesystem::exists(path)) return inputs;
  for (auto& c : urltest::load_cases(path)) inputs.push_back({std::move(c.input), std::move(c.base)});
  return inputs;
}

}  // namespace urlbench
