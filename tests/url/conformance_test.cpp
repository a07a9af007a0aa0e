// The parser against the web-platform-tests URL data, field by field.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "url/url.h"
#include "wpt_cases.h"

namespace {

const std::string kDataDir = std::string(VARNELLE_SHARED_DIR) + "/testdata/wpt-url";

// Entries that cannot pass with the ICU of Debian 12 (ICU 72, Unicode 15.0), keyed by
// urltest::describe(), each with its reason. They still count as failed in the summary.
// None is needed at present: every entry of the shipped data passes.
const std::map<std::string, std::string> kExpectedFailures = {};

std::vector<urltest::Case> load_or_skip(const std::string& path) {
  if (!std::filesystem::exists(path)) return {};
  return urltest::load_cases(path);
}

TEST(UrlConformance, EveryUrlTestDataEntry) {
  std::string path = kDataDir + "/urltestdata.json";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no shared test data at " << path;
  auto cases = load_or_skip(path);
  ASSERT_FALSE(cases.empty());
  int passed = 0;
  int failed = 0;
  int listed = 0;
  for (const auto& c : cases) {
    auto mismatches = urltest::check_case(c);
    std::string label = urltest::describe(c);
    if (kExpectedFailures.count(label) != 0) {
      ++failed;
      ++listed;
      EXPECT_FALSE(mismatches.empty()) << label << " is listed as an expected failure but passes";
      continue;
    }
    if (mismatches.empty()) {
      ++passed;
      continue;
    }
    ++failed;
    std::string details;
    for (const auto& line : mismatches) details += "\n  " + line;
    ADD_FAILURE() << label << details;
  }
  std::cout << passed << " passed, " << failed << " failed (" << listed
            << " of them expected with this ICU)\n";
}

// Parsing a URL's serialisation gives the same serialisation.
TEST(UrlConformance, SerialisationParsesToItself) {
  std::string path = kDataDir + "/urltestdata.json";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no shared test data at " << path;
  for (const auto& c : load_or_skip(path)) {
    std::optional<url::ParseResult> base;
    if (c.base) base.emplace(url::parse(*c.base));
    if (base && !*base) continue;
    auto first = url::parse(c.input, base ? &**base : nullptr);
    if (!first) continue;
    auto again = url::parse(first->href());
    ASSERT_TRUE(again) << urltest::describe(c) << " gave " << first->href()
                       << ", which does not parse: " << again.error();
    EXPECT_EQ(again->href(), first->href()) << urltest::describe(c);
  }
}

// The query and the fragment of "https://doc.example/?X#X" in UTF-8.
TEST(UrlConformance, PercentEncodingUtf8) {
  std::string path = kDataDir + "/percent-encoding.json";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no shared test data at " << path;
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  auto json = nlohmann::json::parse(urltest::replace_unpaired_surrogate_escapes(text.str()));
  int checked = 0;
  for (const auto& entry : json) {
    if (!entry.is_object() || !entry["output"].contains("utf-8")) continue;
    auto input = entry["input"].get<std::string>();
    auto want = entry["output"]["utf-8"].get<std::string>();
    auto result = url::parse("https://doc.example/?" + input + "#" + input);
    ASSERT_TRUE(result) << input;
    EXPECT_EQ(result->search(), "?" + want) << input;
    EXPECT_EQ(result->hash(), "#" + want) << input;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(UrlTestData, UnpairedSurrogateEscapesBecomeReplacementCharacters) {
  EXPECT_EQ(urltest::replace_unpaired_surrogate_escapes(R"("a\uD800b")"), R"("a\uFFFDb")");
  EXPECT_EQ(urltest::replace_unpaired_surrogate_escapes(R"("\uDC00\uD83D\uDE00")"),
            R"("\uFFFD\uD83D\uDE00")");
  EXPECT_EQ(urltest::replace_unpaired_surrogate_escapes(R"("\\uD800")"), R"("\\uD800")");
}

}  // namespace
