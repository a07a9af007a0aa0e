// The command line's rules, and which data folders share an instance id.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/command_line.h"
#include "desktop/instance.h"

using varnelle::CommandLine;

namespace {

// Adds the program name at index 0, where a real argument array has it. The vector is taken by
// value, so the caller's list is unchanged, and no null pointer follows the last entry, so the
// parser must stop at the count.
CommandLine parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "varnelle");
  return varnelle::parse_command_line(static_cast<int>(arguments.size()), arguments.data());
}

}  // namespace

TEST(CommandLine, OptionsAndAddresses) {
  using Action = CommandLine::Action;
  // The first option that decides wins: "--bogus" before "--help" is a usage error. An option is
  // matched whole, so "--help=yes" is reported as unknown with its value attached.
  struct Case {
    std::vector<const char*> arguments;
    Action action;
    std::vector<std::string> addresses;
    std::string bad_option;
  } cases[] = {
      {{}, Action::run, {}, ""},
      {{"example.com", "two words", "ftp://x"}, Action::run, {"example.com", "two words", "ftp://x"}, ""},
      {{"--help"}, Action::help, {}, ""},
      {{"a.test", "-h"}, Action::help, {"a.test"}, ""},
      {{"--version"}, Action::version, {}, ""},
      {{"--bogus", "--help"}, Action::usage_error, {}, "--bogus"},
      {{"a.test", "-x"}, Action::usage_error, {"a.test"}, "-x"},
      {{"--help=yes"}, Action::usage_error, {}, "--help=yes"},
      // "-" alone is text; after "--" everything is, options included.
      {{"-", "--", "-dash.test", "--help"}, Action::run, {"-", "-dash.test", "--help"}, ""},
      {{"", "  "}, Action::run, {"", "  "}, ""},
  };
  for (const auto& c : cases) {
    CommandLine line = parse(c.arguments);
    // The pointers are converted to strings first, because printing them directly would add memory
    // addresses to the message.
    std::string shown = ::testing::PrintToString(std::vector<std::string>(c.arguments.begin(), c.arguments.end()));
    EXPECT_EQ(line.action, c.action) << shown;
    // Addresses are compared only when the browser would run; for the other actions that column is
    // not checked.
    if (c.action == Action::run) {
      EXPECT_EQ(line.addresses, c.addresses) << shown;
    }
    EXPECT_EQ(line.bad_option, c.bad_option) << shown;
  }
}

// Bytes that are not UTF-8 still reach the chrome as text, the valid part kept.
TEST(CommandLine, InvalidUtf8BecomesText) {
  // The byte 0xE9 opens a three-byte UTF-8 sequence, which the following dot cannot continue, so
  // the text is invalid at that point.
  CommandLine line = parse({"caf\xe9.test", "ok.test"});
  ASSERT_EQ(line.addresses.size(), 2u);
  EXPECT_TRUE(g_utf8_validate(line.addresses[0].c_str(), -1, nullptr));
  // Only the text on either side of the bad byte is fixed; what stands in its place is left open.
  EXPECT_TRUE(line.addresses[0].starts_with("caf")) << line.addresses[0];
  EXPECT_TRUE(line.addresses[0].ends_with(".test")) << line.addresses[0];
  EXPECT_EQ(line.addresses[1], "ok.test");
}

TEST(InstanceId, OnePerDataFolder) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folders.
  fs::path root = fs::temp_directory_path() / ("varnelle-instance-" + std::to_string(getpid()));
  fs::create_directories(root / "home/.local/share");
  fs::create_directories(root / "other");
  fs::create_symlink(root / "other", root / "link");
  const std::string app = "org.varnelle.Browser";
  const std::string home_share = (root / "home/.local/share").string();

  EXPECT_EQ(shell::instance_id(app, home_share, home_share), app) << "the default folder keeps the plain id";
  // A trailing slash must not make the default folder look like a different one.
  EXPECT_EQ(shell::instance_id(app, home_share + "/", home_share), app);
  std::string other = shell::instance_id(app, (root / "other").string(), home_share);
  EXPECT_NE(other, app);
  EXPECT_TRUE(other.starts_with(app + ".Data_")) << other;
  // The suffix becomes part of an application id, which allows few characters, so a raw path could
  // not be used.
  EXPECT_TRUE(g_application_id_is_valid(other.c_str())) << other;
  // The id depends on the folder reached, not on the spelling of its path: a symbolic link and a
  // detour through ".." must both give the same one.
  EXPECT_EQ(shell::instance_id(app, (root / "link").string(), home_share), other) << "one folder reached two ways";
  EXPECT_EQ(shell::instance_id(app, (root / "other/../other").string(), home_share), other);
  EXPECT_NE(shell::instance_id(app, (root / "home").string(), home_share), other);
  // The checks above are all EXPECT, so a failed one still reaches this cleanup.
  fs::remove_all(root);
}
