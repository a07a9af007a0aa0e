// Hand-written cases for what the browser relies on most.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/url.h"

namespace {

struct Expected {
  const char* input;
  const char* base;  // nullptr: no base
  const char* href;
  const char* hostname;
  const char* port;
  const char* pathname;
};

class ParsesTo : public testing::TestWithParam<Expected> {};

TEST_P(ParsesTo, HrefAndComponents) {
  const Expected& e = GetParam();
  std::optional<url::ParseResult> base;
  if (e.base != nullptr) {
    base.emplace(url::parse(e.base));
    ASSERT_TRUE(*base) << base->error();
  }
  auto result = url::parse(e.input, base ? &**base : nullptr);
  ASSERT_TRUE(result) << e.input << ": " << result.error();
  EXPECT_EQ(result->href(), e.href);
  EXPECT_EQ(result->hostname(), e.hostname);
  EXPECT_EQ(result->port(), e.port);
  EXPECT_EQ(result->pathname(), e.pathname);
}

INSTANTIATE_TEST_SUITE_P(
    Browser, ParsesTo,
    testing::Values(
        // Scheme and host lower-cased, "/" for an empty path.
        Expected{"HTTPS://WWW.Example.COM", nullptr, "https://www.example.com/", "www.example.com", "", "/"},
        // Default ports dropped, others kept.
        Expected{"http://example.com:80/a", nullptr, "http://example.com/a", "example.com", "", "/a"},
        Expected{"https://example.com:0443/", nullptr, "https://example.com/", "example.com", "", "/"},
        Expected{"https://example.com:8443/", nullptr, "https://example.com:8443/", "example.com", "8443", "/"},
        Expected{"ftp://ftp.example.org:21/pub/f.txt", nullptr, "ftp://ftp.example.org/pub/f.txt", "ftp.example.org", "", "/pub/f.txt"},
        Expected{"about:blank", nullptr, "about:blank", "", "", "blank"},
        Expected{"file:///home/u/a b.txt", nullptr, "file:///home/u/a%20b.txt", "", "", "/home/u/a%20b.txt"},
        Expected{"file://localhost/C|/x/../y", nullptr, "file:///C:/y", "", "", "/C:/y"},
        // Bracketed IPv6 literals, compressed and lower-cased; IPv4 in its number forms.
        Expected{"http://[2001:DB8:0:0:0:0:0:1]:8080/", nullptr, "http://[2001:db8::1]:8080/", "[2001:db8::1]", "8080", "/"},
        Expected{"http://[::ffff:192.168.0.1]/", nullptr, "http://[::ffff:c0a8:1]/", "[::ffff:c0a8:1]", "", "/"},
        Expected{"http://0x7f.1/", nullptr, "http://127.0.0.1/", "127.0.0.1", "", "/"},
        // IDN through UTS #46; full stops of other scripts separate labels.
        Expected{"https://Bücher.example/", nullptr, "https://xn--bcher-kva.example/", "xn--bcher-kva.example", "", "/"},
        Expected{"https://example\xE3\x80\x82" "com/", nullptr, "https://example.com/", "example.com", "", "/"},
        // Surrounding spaces trimmed, tabs and newlines removed, backslashes are slashes.
        Expected{"  https://ex\tample.com\\a\n/b ", nullptr, "https://example.com/a/b", "example.com", "", "/a/b"},
        // Invalid UTF-8 reads as U+FFFD.
        Expected{"https://example.com/\xFF", nullptr, "https://example.com/%EF%BF%BD", "example.com", "", "/%EF%BF%BD"},
        // Resolution against a base.
        Expected{"../c?q#f", "https://example.com/a/b/", "https://example.com/a/c?q#f", "example.com", "", "/a/c"},
        Expected{"//other.org", "https://example.com/a", "https://other.org/", "other.org", "", "/"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Url, CredentialsAreDetected) {
  auto both = url::parse("https://user:p%40ss@example.com/");
  ASSERT_TRUE(both);
  EXPECT_TRUE(both->has_credentials());
  EXPECT_EQ(both->username(), "user");
  EXPECT_EQ(both->password(), "p%40ss");
  auto empty_user = url::parse("https://:secret@example.com/");
  ASSERT_TRUE(empty_user);
  EXPECT_EQ(empty_user->username(), "");
  EXPECT_EQ(empty_user->password(), "secret");
  auto none = url::parse("https://@example.com/");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_credentials());
  EXPECT_EQ(none->href(), "https://example.com/");
}

TEST(Url, HostPresence) {
  EXPECT_FALSE(url::parse("about:blank")->has_host());
  EXPECT_TRUE(url::parse("file:///tmp")->has_host());  // the empty host
  EXPECT_TRUE(url::parse("sc://")->has_host());
  EXPECT_FALSE(url::parse("sc:/x")->has_host());
}

TEST(Url, QueryAndFragmentKeepTheirPresence) {
  auto result = url::parse("https://example.com/?#");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->href(), "https://example.com/?#");
  EXPECT_EQ(result->search(), "");
  EXPECT_EQ(result->query(), "");
  EXPECT_EQ(result->fragment(), "");
  EXPECT_EQ(url::parse("https://example.com/")->query(), std::nullopt);
}

class Fails : public testing::TestWithParam<const char*> {};

TEST_P(Fails, WithAReason) {
  auto result = url::parse(GetParam());
  EXPECT_FALSE(result) << GetParam() << " parsed as " << result->href();
  EXPECT_FALSE(result.error().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Browser, Fails,
    testing::Values("", "example.com", "https://", "https://user@/", "http://exa mple.com/",
                    "http://example.com:65536/", "http://example.com:8a/", "http://[::1/",
                    "http://[1::2::3]/", "http://1.2.3.256/", "http://0x100000000/",
                    "https://%00/", "https://\xEF\xBF\xBD/", "https://a\xC2\xAD" "b\xE2\x80\x8D.c/"),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
