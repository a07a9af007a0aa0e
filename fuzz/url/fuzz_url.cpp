// Fuzz target: the parser must not crash, leak or hit undefined behaviour, and a URL's
// serialisation must parse again to the same serialisation.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/url.h"

namespace {

void check_reparses(const url::Url& u, std::string_view input, const char* how) {
  std::string href = u.href();
  auto again = url::parse(href);
  if (again && again->href() == href) return;
  std::fprintf(stderr, "%s input \"%.*s\" gave \"%s\", which parses to %s\n", how,
               static_cast<int>(input.size()), input.data(), href.c_str(),
               again ? ("\"" + again->href() + "\"").c_str() : again.error().c_str());
  std::abort();
}

// Reads every getter so that they run under the sanitizers too.
std::size_t touch_getters(const url::Url& u) {
  return u.origin().size() + u.protocol().size() + u.username().size() + u.password().size() +
         u.host().size() + u.hostname().size() + u.port().size() + u.pathname().size() +
         u.search().size() + u.hash().size();
}

const url::Url& base(const char* text) {
  // Parsed once; the bases are fixed and valid.
  static const auto special = url::parse("https://user:pw@example.com:8080/a/b/c?q#f");
  static const auto file = url::parse("file:///C:/dir/file.txt");
  static const auto opaque = url::parse("sc:opaque?q#f");
  static const auto non_special = url::parse("sc://h/a/b");
  switch (text[0]) {
    case 's': return *special;
    case 'f': return *file;
    case 'o': return *opaque;
    default: return *non_special;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  volatile std::size_t sink = 0;
  if (auto result = url::parse(input)) {
    sink = sink + touch_getters(*result);
    check_reparses(*result, input, "absolute");
  }
  for (const char* which : {"special", "file", "opaque", "non-special"}) {
    if (auto result = url::parse(input, &base(which))) {
      sink = sink + touch_getters(*result);
      check_reparses(*result, input, which);
    }
  }
  return 0;
}
