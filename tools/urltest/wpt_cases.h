// Reading and checking URL test cases in the web-platform-tests urltestdata format.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace urltest {

struct Case {
  std::string input;
  std::optional<std::string> base;
  bool failure = false;
  // Expected getter values by name ("href", "protocol", ...), as listed in the file.
  std::vector<std::pair<std::string, std::string>> expected;
};

// Reads a urltestdata file. Comment strings are skipped. Unpaired surrogate escapes
// ("\uD800") are read as U+FFFD. Throws std::runtime_error when the file cannot be read.
std::vector<Case> load_cases(const std::string& path);

// Runs one case; answers one line per mismatch, empty when the case passes.
std::vector<std::string> check_case(const Case& c);

// A short label for reports: the input and its base.
std::string describe(const Case& c);

// Replaces JSON escapes of unpaired UTF-16 surrogates with "\uFFFD".
std::string replace_unpaired_surrogate_escapes(const std::string& json);

}  // namespace urltest
