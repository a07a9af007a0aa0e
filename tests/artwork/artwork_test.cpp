// The committed artwork: every icon the chrome imports exists under its name, at its size, as
// an 8-bit RGBA PNG small enough to inline and free of metadata chunks.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Checks image files straight from their bytes, without an image library. read_bytes() loads a
// file whole, parse_png() walks its chunks with be32() and fills a PngInfo, and the tests compare
// that with the expected size and pixel format. The icon table feeds one parameterised test, so
// each row runs and fails under its own name. The JPEG is walked by hand in its own test, and the
// raw icon is judged by file size alone.
const std::filesystem::path kUi = VARNELLE_UI_DIR;

// A file that cannot be opened gives an empty vector, not an error; the callers notice through
// their size and signature checks.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Big-endian, as PNG stores its integers: 00 00 01 00 gives 256. The caller must make sure that
// four bytes exist from `at`.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
         std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

struct PngInfo {
  std::uint32_t width = 0, height = 0;
  int depth = 0, colour_type = 0;
  std::vector<std::string> chunks;
};

// Walks the chunk list; stops at IEND or at a chunk that runs past the end of the file.
::testing::AssertionResult parse_png(const std::vector<std::uint8_t>& b, PngInfo& info) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 33 bytes are the 8-byte signature plus a whole IHDR chunk: 4 length, 4 type, 13 data, 4 CRC.
  if (b.size() < 33 || !std::equal(kSignature, kSignature + 8, b.begin()))
    return ::testing::AssertionFailure() << "not a PNG signature";
  std::size_t at = 8;
  // 12 bytes are a chunk's length, type and CRC, the least it can occupy; `length` counts only the
  // data between type and CRC.
  while (at + 12 <= b.size()) {
    const std::uint32_t length = be32(b, at);
    const std::string type(b.begin() + at + 4, b.begin() + at + 8);
    if (at + 12 + length > b.size()) return ::testing::AssertionFailure() << type << " truncated";
    if (type == "IHDR") {
      info.width = be32(b, at + 8);
      info.height = be32(b, at + 12);
      info.depth = b[at + 16];
      info.colour_type = b[at + 17];
    }
    info.chunks.push_back(type);
    at += 12 + length;
    if (type == "IEND") break;
  }
  // The loop also ends without complaint when fewer than 12 bytes remain, so a file that lacks
  // IEND is caught here.
  if (info.chunks.empty() || info.chunks.front() != "IHDR" || info.chunks.back() != "IEND")
    return ::testing::AssertionFailure() << "chunks do not run from IHDR to IEND";
  return ::testing::AssertionSuccess();
}

struct IconCase {
  const char* name;
  std::uint32_t width, height;
};

class Icon : public ::testing::TestWithParam<IconCase> {};

TEST_P(Icon, IsSmallMetadataFreeRgbaPngOfItsSize) {
  const IconCase& icon = GetParam();
  const auto path = kUi / "icons" / (std::string(icon.name) + ".png");
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  const auto bytes = read_bytes(path);
  EXPECT_LT(bytes.size(), 4096u);
  PngInfo info;
  ASSERT_TRUE(parse_png(bytes, info));
  EXPECT_EQ(info.width, icon.width);
  EXPECT_EQ(info.height, icon.height);
  EXPECT_EQ(info.depth, 8);
  // Colour type 6 is RGB with an alpha channel.
  EXPECT_EQ(info.colour_type, 6);
  for (const auto& type : info.chunks)
    EXPECT_TRUE(type != "tIME" && type != "tEXt" && type != "zTXt" && type != "iTXt") << type;
}

const IconCase kIcons[] = {
    {"back", 25, 25},           {"back-hot", 25, 25},        {"back-pressed", 25, 25},
    {"back-disabled", 25, 25},  {"forward", 25, 25},         {"forward-hot", 25, 25},
    {"forward-pressed", 25, 25}, {"forward-disabled", 25, 25}, {"reload", 22, 22},
    {"reload-hot", 22, 22},     {"reload-pressed", 22, 22},  {"stop", 22, 22},
    {"stop-hot", 22, 22},       {"stop-pressed", 22, 22},    {"go", 22, 22},
    {"go-hot", 22, 22},         {"go-pressed", 22, 22},      {"search", 22, 22},
    {"cmd-star", 16, 16},       {"cmd-favbar", 16, 16},      {"cmd-quicktabs", 16, 16},
    {"tab", 16, 16},            {"cmd-home", 16, 16},        {"cmd-feed", 16, 16},
    {"cmd-mail", 16, 16},       {"cmd-print", 16, 16},       {"cmd-help", 16, 16},
    {"close", 17, 16},          {"star", 16, 16},            {"globe", 16, 16},
    {"internet", 16, 16},       {"zoom", 16, 16},            {"travel-bg", 74, 29},
    {"travel-bg-hot", 74, 29},  {"add-favorite", 27, 26},    {"caption-close", 22, 22},
    {"caption-maximize", 22, 22}, {"caption-minimize", 22, 22}, {"chevron", 22, 22},
    {"down", 16, 16},           {"up", 16, 16},              {"feed", 16, 16},
    {"grid", 15, 13},           {"help", 32, 32},            {"history", 12, 17},
    {"home", 16, 16},           {"lock", 16, 16},            {"print", 21, 21},
    {"security-lock", 16, 16},  {"security-warning", 16, 16},
};
// Adding or removing a row needs a new count here, so an icon cannot drop out of the table
// unnoticed.
static_assert(std::size(kIcons) == 50);

INSTANTIATE_TEST_SUITE_P(Set, Icon, ::testing::ValuesIn(kIcons),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "back-hot" becomes "back_hot".
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

TEST(LargerImages, BrandIs256SquareRgbaPng) {
  PngInfo info;
  ASSERT_TRUE(parse_png(read_bytes(kUi / "images/brand.png"), info));
  EXPECT_EQ(info.width, 256u);
  EXPECT_EQ(info.height, 256u);
  EXPECT_EQ(info.depth, 8);
  EXPECT_EQ(info.colour_type, 6);
}

// Baseline or progressive JPEG: the size sits in the SOF0/SOF2 segment.
TEST(LargerImages, TopStripIsJpegTwoByFourHundredNine) {
  const auto b = read_bytes(kUi / "images/new-tab-top.jpg");
  ASSERT_GE(b.size(), 4u);
  ASSERT_EQ(b[0], 0xff);
  ASSERT_EQ(b[1], 0xd8);
  std::size_t at = 2;
  bool found = false;
  // The bound covers the furthest byte read below, b[at + 8]. A byte other than 0xff where a
  // marker should start ends the walk with `found` still false.
  while (at + 9 < b.size() && b[at] == 0xff) {
    const int marker = b[at + 1];
    const std::size_t length = std::size_t(b[at + 2]) << 8 | b[at + 3];
    if (marker == 0xc0 || marker == 0xc2) {
      // 409 is stored as 01 99: 1 << 8 | 0x99 = 256 + 153.
      EXPECT_EQ(std::size_t(b[at + 5]) << 8 | b[at + 6], 409u);  // height
      EXPECT_EQ(std::size_t(b[at + 7]) << 8 | b[at + 8], 2u);    // width
      found = true;
      break;
    }
    // The length counts its own two bytes but not the marker's two: a segment at 2 with length 16
    // puts the next marker at 20.
    at += 2 + length;
  }
  EXPECT_TRUE(found) << "no start-of-frame segment";
}

// Raw pixels carry no header, so the size is all there is to check: 32 * 32 pixels of 4 bytes are
// 4096.
TEST(LargerImages, WindowIconIs32SquareRawRgba) {
  EXPECT_EQ(std::filesystem::file_size(kUi / "images/window-icon.rgba"), 32u * 32u * 4u);
}

}  // namespace
