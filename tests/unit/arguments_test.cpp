// The command table's argument types, decoded from the JSON the chrome sends.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/arguments.h"

using nlohmann::json;
using varnelle::Arguments;

namespace {

// The refusal names both the command and the argument.
void expect_refused(const std::string& error, const std::string& command, const std::string& argument) {
  // The backticks are part of the search, so a short name such as `id` is not found by chance
  // inside another word of the message. Both checks are EXPECT, so a message lacking both names
  // reports both.
  EXPECT_NE(error.find("`" + command + "`"), std::string::npos) << error;
  EXPECT_NE(error.find("`" + argument + "`"), std::string::npos) << error;
}

}  // namespace

// The JSON type decides as well as the value: 1.0 is refused although it is whole, because it is
// held as a floating-point number. Nothing is converted, so neither "12" nor true counts as a
// number.
TEST(UnitArguments, TabIdRefusesEverythingButUnsigned32BitIntegers) {
  // The large values would turn into plausible ids if they were merely cast to 32 bits:
  // -4294967295 would become 1, 4294967296 would become 0 and 18446744073709551615 would become
  // 4294967295. The range has to be checked before narrowing.
  const json refused[] = {-1, -4294967295LL, 1.5, 1.0, 0.5, "12", nullptr, 4294967296LL, 18446744073709551615ULL,
                          true, json::array({1}), json::object()};
  for (const json& value : refused) {
    json args = {{"id", value}};
    auto id = Arguments("page_state", args).tab_id("id");
    // This must be an ASSERT, since the next line reads the error, which is there only after a
    // refusal.
    ASSERT_FALSE(id) << value.dump();
    expect_refused(id.error(), "page_state", "id");
  }
  // A required argument that is absent is refused with the same two names in the message as one of
  // the wrong type.
  auto missing = Arguments("close_page", json::object()).tab_id("id");
  ASSERT_FALSE(missing);
  expect_refused(missing.error(), "close_page", "id");
}

TEST(UnitArguments, TabIdAcceptsTheWholeRange) {
  // The JSON library keeps signed and unsigned integers as separate kinds. The top of the range,
  // 4294967295, is given once as each, so a reader that took only one kind would fail here.
  const std::pair<json, std::uint32_t> accepted[] = {{0, 0u}, {1, 1u}, {4294967295LL, 4294967295u},
                                                     {json(4294967295ULL), 4294967295u}};
  for (const auto& [value, expected] : accepted) {
    json args = {{"id", value}};
    auto id = Arguments("page_state", args).tab_id("id");
    ASSERT_TRUE(id) << value.dump() << ": " << id.error();
    EXPECT_EQ(id.value(), expected);
  }
  // Parsed from text, as the bridge does.
  json parsed = json::parse(R"({"id": 4294967295})");
  EXPECT_TRUE(Arguments("page_state", parsed).tab_id("id"));
  // Parsing settles the number's kind from its spelling: 7.0 and 1e3 become floating-point and are
  // refused though their values are whole, while 4294967296 stays an integer and is one past the
  // range.
  for (const char* text : {R"({"id": 4294967296})", R"({"id": 7.0})", R"({"id": -0.5})", R"({"id": 1e3})"}) {
    json bad = json::parse(text);
    EXPECT_FALSE(Arguments("page_state", bad).tab_id("id")) << text;
  }
}

// An answer's `allow` is a JSON boolean and nothing that merely reads as one.
TEST(UnitArguments, FlagTakesOnlyBooleans) {
  for (const json& value : {json(true), json(false)}) {
    json args = {{"allow", value}};
    auto flag = Arguments("answer_permission", args).flag("allow");
    // This tests whether the read succeeded, not what was read: a given false must be a success
    // that holds false, which the next line compares.
    ASSERT_TRUE(flag) << value.dump();
    EXPECT_EQ(flag.value(), value.get<bool>());
  }
  for (const json& value : {json(1), json(0), json("true"), json(nullptr), json::array({true}), json::object()}) {
    json args = {{"allow", value}};
    auto flag = Arguments("answer_permission", args).flag("allow");
    ASSERT_FALSE(flag) << value.dump();
    expect_refused(flag.error(), "answer_permission", "allow");
  }
  auto missing = Arguments("answer_permission", json::object()).flag("allow");
  ASSERT_FALSE(missing);
  expect_refused(missing.error(), "answer_permission", "allow");
}

// A load's `user`: a JSON boolean, or none when null or absent.
TEST(UnitArguments, OptionalFlagIsNoneWhenNullOrAbsent) {
  // An explicit null and a missing key must give the same answer, so both go through the same
  // checks.
  for (const json& args : {json::object(), json{{"user", nullptr}}}) {
    auto flag = Arguments("open_page", args).optional_flag("user");
    // Two layers are told apart here: the outer result says the argument was acceptable, and the
    // inner optional says whether a value was given.
    ASSERT_TRUE(flag) << args.dump();
    EXPECT_FALSE(flag.value().has_value()) << args.dump();
  }
  for (bool given : {true, false}) {
    json args = {{"user", given}};
    // A given false has to come back as a present false. Folding it into none would lose the
    // difference between an explicit refusal and no word at all.
    EXPECT_EQ(Arguments("open_page", args).optional_flag("user").value(), std::optional<bool>(given));
  }
  // Only null and absence mean none. A wrong type is still an error, even one that looks false,
  // such as 0.
  for (const json& value : {json(0), json("false"), json::array({false})}) {
    json args = {{"user", value}};
    auto flag = Arguments("navigate_page", args).optional_flag("user");
    ASSERT_FALSE(flag) << value.dump();
    expect_refused(flag.error(), "navigate_page", "user");
  }
}

TEST(UnitArguments, OptionalFormsMeanNothingWhenNullOrAbsent) {
  json nulls = {{"id", nullptr}, {"url", nullptr}, {"zoom", nullptr}};
  json absent = json::object();
  for (const json* args : {&nulls, &absent}) {
    // One reader serves all three arguments, so reading one must not disturb the others.
    Arguments a("navigate_page", *args);
    auto id = a.optional_tab_id("id");
    ASSERT_TRUE(id);
    EXPECT_FALSE(id.value().has_value());
    auto url = a.optional_address("url");
    ASSERT_TRUE(url);
    EXPECT_FALSE(url.value().has_value());
    auto zoom = a.optional_zoom("zoom");
    ASSERT_TRUE(zoom);
    EXPECT_FALSE(zoom.value().has_value());
  }
  // The empty address is present, not none: only null or a missing key makes an optional argument
  // empty.
  json given = {{"id", 3}, {"url", ""}, {"zoom", 1.25}};
  Arguments a("present_page", given);
  EXPECT_EQ(a.optional_tab_id("id").value(), std::optional<std::uint32_t>(3));
  EXPECT_EQ(a.optional_address("url").value(), std::optional<std::string>(""));
  EXPECT_EQ(a.optional_zoom("zoom").value(), std::optional<double>(1.25));
  // Zoom takes any JSON number, so the integer 2 reads as 2.0. A tab id is stricter and refuses a
  // floating-point number.
  EXPECT_EQ(Arguments("x", json{{"zoom", 2}}).optional_zoom("zoom").value(), std::optional<double>(2.0));
}

TEST(UnitArguments, OptionalFormsStillCheckTheirType) {
  const std::pair<const char*, json> cases[] = {
      {"id", -1}, {"id", 0.5}, {"id", "3"}, {"id", 4294967296LL}, {"url", 5}, {"url", false}, {"zoom", "1"}, {"zoom", true}};
  for (const auto& [name, value] : cases) {
    json args = {{name, value}};
    Arguments a("present_page", args);
    std::string error;
    // The three readers return different result types, so each error is copied into one string for
    // the shared checks. The name is wrapped in a std::string because comparing two char pointers
    // would compare their addresses.
    if (std::string(name) == "id") error = a.optional_tab_id(name).error();
    else if (std::string(name) == "url") error = a.optional_address(name).error();
    else error = a.optional_zoom(name).error();
    EXPECT_FALSE(error.empty()) << name << " = " << value.dump();
    expect_refused(error, "present_page", name);
  }
}

TEST(UnitArguments, AddressIsAnyStringButRequired) {
  // The text comes back unchanged: this layer checks only that it is a string, not that it parses
  // as an address.
  EXPECT_EQ(Arguments("open_page", json{{"url", "not an address"}}).address("url").value(), "not an address");
  // Null is refused here, whereas optional_address takes it as none.
  for (const json& args : {json::object(), json{{"url", nullptr}}, json{{"url", 1}}}) {
    auto url = Arguments("open_page", args).address("url");
    ASSERT_FALSE(url) << args.dump();
    expect_refused(url.error(), "open_page", "url");
  }
}

TEST(UnitArguments, ActionWordsAreExact) {
  const std::pair<const char*, varnelle::Navigation> words[] = {
      {"load", varnelle::Navigation::load},   {"back", varnelle::Navigation::back},
      {"forward", varnelle::Navigation::forward}, {"reload", varnelle::Navigation::reload},
      {"stop", varnelle::Navigation::stop},   {"print", varnelle::Navigation::print},
      {"zoom", varnelle::Navigation::zoom}};
  for (const auto& [word, expected] : words) {
    // The JSON object is a temporary that is gone after this statement, so neither the action nor
    // its error may refer back into it.
    auto action = Arguments("navigate_page", json{{"action", word}}).action("action");
    ASSERT_TRUE(action) << word;
    EXPECT_EQ(action.value(), expected);
  }
  // An action may also come as an object with the word as its single key and null as its value:
  // {"back": null} reads the same as "back".
  auto tagged = Arguments("navigate_page", json{{"action", {{"back", nullptr}}}}).action("action");
  ASSERT_TRUE(tagged);
  EXPECT_EQ(tagged.value(), varnelle::Navigation::back);

  // Words are neither trimmed nor case-folded. The object form fails when its value is not null,
  // when its key is not an exact word, when it is empty, or when two keys leave the choice open.
  const json refused[] = {"Back", "home", "RELOAD", " back", "back ", "", nullptr, 1, json::object(),
                          json{{"back", 1}}, json{{"Back", nullptr}}, json{{"back", nullptr}, {"stop", nullptr}},
                          json::array({"back"})};
  for (const json& value : refused) {
    auto action = Arguments("navigate_page", json{{"action", value}}).action("action");
    ASSERT_FALSE(action) << value.dump();
    expect_refused(action.error(), "navigate_page", "action");
  }
  EXPECT_FALSE(Arguments("navigate_page", json::object()).action("action"));
}

TEST(UnitArguments, ViewportAsObjectOrFourNumbers) {
  // Object fields are found by name, so their order is free and extra keys are ignored. The array
  // form goes by position: x, y, width, height.
  const json accepted[] = {json{{"x", 1}, {"y", 2.5}, {"width", 300}, {"height", 200}},
                           json{{"height", 200}, {"width", 300}, {"y", 2.5}, {"x", 1}, {"extra", "ignored"}},
                           json::array({1, 2.5, 300, 200})};
  for (const json& value : accepted) {
    auto viewport = Arguments("present_page", json{{"viewport", value}}).viewport("viewport");
    ASSERT_TRUE(viewport) << value.dump();
    EXPECT_EQ(viewport.value().x, 1);
    EXPECT_EQ(viewport.value().y, 2.5);
    EXPECT_EQ(viewport.value().width, 300);
    EXPECT_EQ(viewport.value().height, 200);
  }
  // Nothing is filled in or dropped: an array of three or five numbers is refused, and a missing
  // or null height does not become 0.
  const json refused[] = {json::array({1, 2, 3}),
                          json::array({1, 2, 3, 4, 5}),
                          json::array({1, 2, "3", 4}),
                          json::array({1, 2, nullptr, 4}),
                          json{{"x", 1}, {"y", 2}, {"width", 3}},
                          json{{"x", 1}, {"y", 2}, {"width", 3}, {"height", "4"}},
                          json{{"x", 1}, {"y", 2}, {"width", 3}, {"height", nullptr}},
                          json{{"left", 1}, {"top", 2}, {"width", 3}, {"height", 4}},
                          "0,0,10,10",
                          nullptr,
                          7};
  for (const json& value : refused) {
    auto viewport = Arguments("present_page", json{{"viewport", value}}).viewport("viewport");
    ASSERT_FALSE(viewport) << value.dump();
    // The message must name the viewport argument itself, even when the fault lies in an inner
    // field such as height.
    expect_refused(viewport.error(), "present_page", "viewport");
  }
}

TEST(UnitArguments, FavoritesFileActionWordsAreExact) {
  const std::pair<const char*, varnelle::FavoritesFileAction> words[] = {
      {"import", varnelle::FavoritesFileAction::import_file}, {"export", varnelle::FavoritesFileAction::export_file}};
  for (const auto& [word, expected] : words) {
    auto action = Arguments("favorites_file", json{{"action", word}}).favorites_file_action("action");
    ASSERT_TRUE(action) << word;
    EXPECT_EQ(action.value(), expected);
  }
  for (const json& value : {json("Import"), json("open"), json(" export"), json(""), json(nullptr), json(1)}) {
    auto action = Arguments("favorites_file", json{{"action", value}}).favorites_file_action("action");
    ASSERT_FALSE(action) << value.dump();
    expect_refused(action.error(), "favorites_file", "action");
  }
}

TEST(UnitArguments, SuggestionListsAreReadWholeOrRefused) {
  const json anchor = {{"x", 80}, {"y", 40.5}, {"width", 600}, {"height", 24}};
  // The title is a list of pieces, with the marked ones at odd positions. The empty first piece
  // puts "Wa" at position 1, so marked_markup would turn this list into <b>Wa</b>nderpane.
  const json row = {{"title", {"", "Wa", "nderpane"}}, {"url", {"https://w.test/"}}};
  for (const json& hidden : {json(nullptr), json::object()}) {
    // The null case is wrapped as {"list": null}, while the empty object is passed as it stands
    // and so has no list key. Both mean no list.
    auto list = Arguments("suggestions", hidden.is_null() ? json{{"list", nullptr}} : hidden).optional_suggestions("list");
    ASSERT_TRUE(list) << hidden.dump();
    EXPECT_FALSE(list.value().has_value());
  }
  auto list = Arguments("suggestions", json{{"list", {{"anchor", anchor}, {"rows", {row, row}}, {"selected", 1}}}})
                  .optional_suggestions("list");
  ASSERT_TRUE(list);
  ASSERT_TRUE(list.value().has_value());
  const auto& shown = *list.value();
  // The bottom edge is 40.5 + 24 = 64.5, which also shows that the fraction survives.
  EXPECT_EQ(shown.y + shown.height, 64.5);
  ASSERT_EQ(shown.rows.size(), 2u);
  EXPECT_EQ(shown.rows[1].title, (std::vector<std::string>{"", "Wa", "nderpane"}));
  EXPECT_EQ(shown.selected, 1);

  // Size and range count as well as type: a negative x, a width of 40000, a piece of 4097 bytes
  // and 13 rows are all refused. The selection is checked against the rows given: 1 was accepted
  // above with two rows and fails here with one.
  const json refused[] = {
      json("show"),
      {{"rows", {row}}},
      {{"anchor", anchor}},
      {{"anchor", {{"x", -1}, {"y", 0}, {"width", 1}, {"height", 1}}}, {"rows", {row}}},
      {{"anchor", {{"x", 0}, {"y", 0}, {"width", 40000}, {"height", 1}}}, {"rows", {row}}},
      {{"anchor", anchor}, {"rows", {{{"title", "plain"}, {"url", {"a"}}}}}},
      {{"anchor", anchor}, {"rows", {{{"title", {"a", nullptr}}, {"url", {"a"}}}}}},
      {{"anchor", anchor}, {"rows", {{{"title", {"a"}}}}}},
      {{"anchor", anchor}, {"rows", {{{"title", {std::string(4097, 'a')}}, {"url", {"a"}}}}}},
      {{"anchor", anchor}, {"rows", json(std::vector<json>(13, row))}},
      {{"anchor", anchor}, {"rows", {row}}, {"selected", 1}},
      {{"anchor", anchor}, {"rows", {row}}, {"selected", -1}},
      {{"anchor", anchor}, {"rows", {row}}, {"selected", "0"}},
  };
  for (const json& value : refused) {
    // One bad piece in one row refuses the whole list, so a caller never gets a partly read one.
    auto read = Arguments("suggestions", json{{"list", value}}).optional_suggestions("list");
    ASSERT_FALSE(read) << value.dump();
    expect_refused(read.error(), "suggestions", "list");
  }
}

TEST(UnitArguments, SuggestionMarkupEscapesEveryPiece) {
  // Pieces at odd positions are wrapped in bold tags after escaping. The tags inside the input
  // therefore come out as visible text, and only the pair around "Jerry" is real markup.
  EXPECT_EQ(shell::marked_markup({"<b>Tom & ", "\"Jerry\"", "</b> 'x'"}),
            "&lt;b&gt;Tom &amp; <b>&quot;Jerry&quot;</b>&lt;/b&gt; &apos;x&apos;");
  // Empty pieces add nothing but still count as positions, so "bold" and "again" sit at 1 and 3
  // and keep separate tags.
  EXPECT_EQ(shell::marked_markup({"", "bold", "", "again"}), "<b>bold</b><b>again</b>");
  EXPECT_EQ(shell::marked_markup({}), "");
}
