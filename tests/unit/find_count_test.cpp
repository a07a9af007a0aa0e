// The count of a search made over the page's text: which needles and locales it stands for the
// engine's matching in, and how it counts.
#include <gtest/gtest.h>

#include "pages/find_count.h"

using namespace varnelle;

TEST(UnitFindCount, CountsLeftToRightWithoutOverlapUpToTheLimit) {
  struct Row {
    std::string text, needle;
    unsigned limit, count;
  };
  const std::vector<Row> rows = {
      {"Alpha two ALPHA alpha", "alpha", 10, 3},
      {"Alpha two ALPHA alpha", "ALPHA", 10, 3},
      {"aaaaa", "aa", 10, 2},
      {"x x x x x", "x x", 10, 2},
      {"eee", "e", 2, 2},
      {"abc", "abcd", 10, 0},
      {"", "a", 10, 0},
  };
  for (const auto& row : rows)
    EXPECT_EQ(count_matches(fold_page_text(row.text), row.needle, row.limit), row.count) << row.text << " / " << row.needle;
}

TEST(UnitFindCount, OnlyPlainLettersAndDigitsUnderPlainLanguages) {
  for (const char* needle : {"alpha", "X1", "2027"}) EXPECT_TRUE(countable(needle)) << needle;
  for (const char* needle : {"", "two words", "e-mail", "caf\u00e9", "don't", "\u00df"}) EXPECT_FALSE(countable(needle)) << needle;
  for (const char* locale : {"", "C", "C.UTF-8", "POSIX", "en_US.UTF-8", "de_DE@euro", "fr"})
    EXPECT_TRUE(plain_ascii_collation(locale)) << locale;
  for (const char* locale : {"tr_TR.UTF-8", "cs_CZ", "da", "az", "lt_LT", "english"})
    EXPECT_FALSE(plain_ascii_collation(locale)) << locale;
}
