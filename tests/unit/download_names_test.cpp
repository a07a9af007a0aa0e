// Download file names: a suggested name reduced to a plain one, and the numbered names tried
// when it is taken.
#include <gtest/gtest.h>

#include <glib.h>

#include "downloads/download_names.h"
#include "downloads/unfinished_downloads.h"

using shell::looks_like_partial_file;
using shell::numbered_file_name;
using shell::partial_file_template;
using shell::plain_file_name;

namespace {

std::string repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

bool valid_utf8(const std::string& text) { return g_utf8_validate(text.data(), text.size(), nullptr); }

}  // namespace

TEST(UnitDownloadNames, SuggestedNamesBecomePlainNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"report.pdf", "report.pdf"},
      {"Quarterly report (final).odt", "Quarterly report (final).odt"},
      // Folder parts, either way round, and absolute paths.
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\Windows\\win.ini", "win.ini"},
      {"dir/sub/", "sub"},
      {"a/../b.txt", "b.txt"},
      // Leading dots and spaces; trailing spaces.
      {".hidden", "hidden"},
      {" . .x.txt  ", "x.txt"},
      {"name.", "name."},
      // Control characters, text direction marks, line separators, invalid UTF-8.
      {std::string("a\x01" "b\x1f" "c\x7f" ".txt"), "abc.txt"},
      {"tab\there\nnewline.txt", "tabherenewline.txt"},
      {"invoice\u202Efdp.exe", "invoicefdp.exe"},
      {"x\u2066y\u2069\u200F\u061C\uFEFF.txt", "xy.txt"},
      {"para\u2029line\u2028.txt", "paraline.txt"},
      {"c1\xc2\x85" "control.txt", "c1control.txt"},
      {"bad\xff\xfe" "bytes.txt", "bad__bytes.txt"},
      {"cut\xe2\x82" ".txt", "cut__.txt"},
      // Nothing left.
      {"", "download"},
      {"...", "download"},
      {"/", "download"},
      {"../..", "download"},
      {" \x01 ", "download"},
      {"\u202E", "download"},
      // Kept as they are: markup and non-Latin text are just characters in a name.
      {"<script>.html", "<script>.html"},
      {"Übersicht – 東京.txt", "Übersicht – 東京.txt"},
  };
  for (const auto& [suggested, expected] : cases) EXPECT_EQ(plain_file_name(suggested), expected) << suggested;
}

TEST(UnitDownloadNames, LongNamesAreCutTo255BytesKeepingTheExtension) {
  struct Case {
    std::string suggested, expected;
  };
  const Case cases[] = {
      {repeat("a", 255), repeat("a", 255)},
      {repeat("a", 300), repeat("a", 255)},
      {repeat("a", 300) + ".pdf", repeat("a", 251) + ".pdf"},
      {repeat("a", 300) + ".tar.gz", repeat("a", 248) + ".tar.gz"},
      // A character is never cut in two.
      {repeat("é", 200) + ".txt", repeat("é", 125) + ".txt"},
      {repeat("東", 100) + ".txt", repeat("東", 83) + ".txt"},
      // An "extension" too long to keep is cut like the rest.
      {"name." + repeat("x", 300), "name." + repeat("x", 250)},
      // Trailing spaces go before the name is measured, and spaces left at a cut go too.
      {repeat("a", 251) + ".txt" + repeat(" ", 20), repeat("a", 251) + ".txt"},
      {repeat("a", 249) + "      " + repeat("b", 10) + ".txt", repeat("a", 249) + ".txt"},
  };
  for (const auto& c : cases) {
    std::string name = plain_file_name(c.suggested);
    EXPECT_EQ(name, c.expected) << c.suggested.size() << " bytes";
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(valid_utf8(name));
  }
}

TEST(UnitDownloadNames, NumberedNamesGoBeforeTheExtension) {
  struct Case {
    std::string name;
    int n;
    std::string expected;
  };
  const Case cases[] = {
      {"report.pdf", 0, "report.pdf"},
      {"report.pdf", 1, "report (1).pdf"},
      {"report.pdf", 12, "report (12).pdf"},
      {"download", 2, "download (2)"},
      {"data.tar.gz", 1, "data (1).tar.gz"},
      {"name.", 1, "name (1)."},
      {"v1.2.3.zip", 1, "v1.2.3 (1).zip"},
      {repeat("a", 251) + ".pdf", 1, repeat("a", 247) + " (1).pdf"},
      {repeat("a", 255), 10000, repeat("a", 247) + " (10000)"},
      {repeat("é", 125) + ".txt", 3, repeat("é", 123) + " (3).txt"},
  };
  for (const auto& c : cases) {
    std::string name = numbered_file_name(c.name, c.n);
    EXPECT_EQ(name, c.expected) << c.name << " " << c.n;
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(valid_utf8(name));
  }
}

// The partial file is hidden and leaves room for the engine's own ".wkdownload" suffix.
TEST(UnitDownloadNames, PartialFilesAreHiddenAndShortEnough) {
  EXPECT_EQ(partial_file_template("report.pdf"), ".report.pdf.XXXXXX.part");
  for (const std::string& name : {repeat("a", 255), repeat("é", 127)}) {
    std::string partial = partial_file_template(name);
    EXPECT_TRUE(partial.starts_with("."));
    EXPECT_TRUE(partial.ends_with(".XXXXXX.part"));
    EXPECT_LE(partial.size() + std::string(".wkdownload").size(), 255u);
    EXPECT_TRUE(valid_utf8(partial));
  }
}

// A killed run's list names the files the next start removes: only paths of the partial
// files' own shape are taken from it, whatever else the list holds.
TEST(UnitDownloadNames, OnlyPartialFilesAreRemovedAfterAKilledRun) {
  std::string made = partial_file_template("report.pdf");
  made.replace(made.find("XXXXXX"), 6, "a1B2c3");
  EXPECT_TRUE(looks_like_partial_file("/home/u/Downloads/" + made));
  for (const std::string& path : {std::string("/home/u/Downloads/report.pdf"), std::string("/home/u/.bashrc"),
                                  std::string("/home/u/Downloads/.report.pdf.part"),
                                  std::string("/home/u/Downloads/.report.pdf.a1B2c.part"),
                                  std::string("/home/u/Downloads/.report.pdf.a1/2c3.part"),
                                  std::string("/home/u/Downloads/report.pdf.a1B2c3.part"),
                                  std::string("Downloads/.report.pdf.a1B2c3.part"), std::string("")}) {
    EXPECT_FALSE(looks_like_partial_file(path)) << path;
  }
}
