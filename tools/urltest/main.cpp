// urltest: runs files in the web-platform-tests urltestdata format through the URL parser.
// Usage: urltest FILE...   Prints each failing case, then "N passed, M failed".
#include <exception>
#include <iostream>

#include "wpt_cases.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: urltest FILE...\n";
    return 2;
  }
  int passed = 0;
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    std::vector<urltest::Case> cases;
    try {
      cases = urltest::load_cases(argv[i]);
    } catch (const std::exception& error) {
      std::cerr << argv[i] << ": " << error.what() << "\n";
      return 2;
    }
    for (const auto& c : cases) {
      auto mismatches = urltest::check_case(c);
      if (mismatches.empty()) {
        ++passed;
        continue;
      }
      ++failed;
      std::cout << "FAIL " << urltest::describe(c) << "\n";
      for (const auto& line : mismatches) std::cout << "  " << line << "\n";
    }
  }
  std::cout << passed << " passed, " << failed << " failed\n";
  return failed == 0 ? 0 : 1;
}
