// The command table against everything that names its commands: the access rules built from
// it, the exact lookup of a name, the chrome's wrappers and the bridge's documentation.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/command_frame.h"
#include "app/config.h"
#include "pages/chrome_label.h"
#include "shell/access.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> table_names() {
  std::set<std::string> names;
  for (const varnelle::Command& command : varnelle::commands()) names.emplace(command.name);
  return names;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string op(std::string_view name) { return "command:" + std::string(name); }

// Spellings a caller might try that name no command.
std::vector<std::string> near_misses(std::string_view name) {
  std::string upper(name);
  upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
  std::string all_upper(name);
  for (char& c : all_upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return {upper, all_upper, std::string(name) + "s", " " + std::string(name), std::string(name) + " ",
          std::string(name.substr(0, name.size() - 1))};
}

}  // namespace

TEST(UnitCommands, NamesAreUniqueAndFoundExactly) {
  EXPECT_EQ(table_names().size(), varnelle::commands().size());
  for (const varnelle::Command& command : varnelle::commands()) {
    EXPECT_EQ(varnelle::find_command(command.name), &command);
    for (const std::string& miss : near_misses(command.name)) EXPECT_EQ(varnelle::find_command(miss), nullptr) << miss;
  }
  for (const char* name : {"", "eval", "close", "command:close_page"}) EXPECT_EQ(varnelle::find_command(name), nullptr);
}

// Every command of the table is granted to the chrome's view while it shows its own content,
// and to nothing else; one permission of its own denies each.
TEST(UnitCommands, AccessRulesGrantTheTableToTheChromeAlone) {
  shell::Config config = varnelle::app_config();
  shell::AccessRules rules = shell::AccessRules::resolve(config);
  for (const varnelle::Command& command : varnelle::commands()) {
    EXPECT_TRUE(rules.allows(varnelle::kChromeLabel, true, op(command.name))) << command.name;
    EXPECT_FALSE(rules.allows(varnelle::kChromeLabel, false, op(command.name))) << command.name;
    for (const char* label : {"page-1", "Shell", "shell ", ""})
      EXPECT_FALSE(rules.allows(label, true, op(command.name))) << label << " " << command.name;
    for (const std::string& miss : near_misses(command.name))
      EXPECT_FALSE(rules.allows(varnelle::kChromeLabel, true, op(miss))) << miss;
  }
  for (const varnelle::Command& denied : varnelle::commands()) {
    shell::Config denying = config;
    denying.capability_sets.front().permissions.push_back("deny-" + std::string(denied.name));
    shell::AccessRules rules_denying = shell::AccessRules::resolve(denying);
    for (const varnelle::Command& command : varnelle::commands())
      EXPECT_EQ(rules_denying.allows(varnelle::kChromeLabel, true, op(command.name)), &command != &denied)
          << "deny-" << denied.name << " and " << command.name;
  }
}

// The chrome names a command only in its wrapper in ui/src/shell.js, and those wrappers name
// exactly the commands of the table.
TEST(UnitCommands, ChromeWrappersNameExactlyTheTable) {
  const fs::path ui = fs::path(VARNELLE_SOURCE_DIR) / "ui" / "src";
  std::string shell_module = read_text(ui / "shell.js");
  const std::regex wrapped(R"(\bcommand\(\s*"([^"]*)\")");
  std::set<std::string> wrapped_names;
  std::vector<std::string> repeated;
  for (auto it = std::sregex_iterator(shell_module.begin(), shell_module.end(), wrapped); it != std::sregex_iterator(); ++it)
    if (!wrapped_names.insert((*it)[1]).second) repeated.push_back((*it)[1]);
  EXPECT_EQ(wrapped_names, table_names());
  EXPECT_TRUE(repeated.empty()) << "more than one wrapper for " << repeated.front();

  const std::regex raw_call(R"(\.invoke\s*\()");
  EXPECT_EQ(std::distance(std::sregex_iterator(shell_module.begin(), shell_module.end(), raw_call), std::sregex_iterator()), 1)
      << "shell.js calls the bridge's invoke only inside command()";
  for (const auto& entry : fs::directory_iterator(ui)) {
    if (entry.path().extension() != ".js" || entry.path().filename() == "shell.js") continue;
    std::string text = read_text(entry.path());
    EXPECT_FALSE(std::regex_search(text, raw_call)) << entry.path().filename() << " calls invoke";
    EXPECT_TRUE(text.find("__varnelle") == std::string::npos) << entry.path().filename() << " reaches the bridge itself";
  }
}

// docs/bridge.md has a section for each command of the table, headed by its name, that names
// every argument of it; and no section for a command that is not there.
TEST(UnitCommands, BridgeDocumentationHasASectionPerCommand) {
  std::string doc = read_text(fs::path(VARNELLE_SOURCE_DIR) / "docs" / "bridge.md");
  std::size_t part = doc.find("\n## Commands\n");
  ASSERT_NE(part, std::string::npos) << "docs/bridge.md has no part \"## Commands\"";
  std::size_t part_end = doc.find("\n## ", part + 1);
  std::string commands_part = doc.substr(part, part_end == std::string::npos ? std::string::npos : part_end - part);

  const std::regex heading(R"(\n### `([^`]*)`\n)");
  std::set<std::string> documented;
  for (auto it = std::sregex_iterator(commands_part.begin(), commands_part.end(), heading); it != std::sregex_iterator();
       ++it)
    documented.insert((*it)[1]);
  EXPECT_EQ(documented, table_names());

  for (const varnelle::Command& command : varnelle::commands()) {
    std::string title = "\n### `" + std::string(command.name) + "`\n";
    std::size_t start = commands_part.find(title);
    if (start == std::string::npos) continue;
    std::size_t end = commands_part.find("\n### ", start + title.size());
    std::string section = commands_part.substr(start, end == std::string::npos ? std::string::npos : end - start);
    for (std::string_view argument : command.arguments)
      EXPECT_NE(section.find("`" + std::string(argument) + "`"), std::string::npos)
          << command.name << "'s section does not name its argument " << argument;
  }
}
