/*
 * Turns the JSON arguments of a command into typed values, or into a refusal that names the
 * command and the argument. Each reader looks its argument up with find, tests the JSON type
 * before converting, because nlohmann's get throws on a mismatch, and builds refusals through
 * invalid. Required readers refuse a missing key, while the optional ones take a missing key and
 * null alike as no value. The JSON is held by reference, so it must outlive the Arguments object.
 */
#include "app/arguments.h"

#include <cstdint>
#include <limits>

namespace varnelle {
namespace {

// The unsigned test comes first because is_number_integer is true for unsigned values as well.
// Parsed text stores 7 as unsigned and -1 as signed; the second branch refuses -1 but takes a
// non-negative value that was stored as signed.
std::optional<TabId> as_tab_id(const nlohmann::json& value) {
  // Only integers in JSON form: a fraction, even an integral-valued one, is not a tab id.
  if (value.is_number_unsigned()) {
    // Compared at 64 bits before the cast, so a number that is too large is refused instead of
    // being cut down to another tab's id.
    auto n = value.get<std::uint64_t>();
    if (n <= std::numeric_limits<TabId>::max()) return static_cast<TabId>(n);
  } else if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    if (n >= 0 && n <= std::numeric_limits<TabId>::max()) return static_cast<TabId>(n);
  }
  return std::nullopt;
}

// The refusal text in optional_suggestions spells this number out, so the two must change
// together.
constexpr std::size_t kMostSuggestionRows = 12;
// Counted in bytes of the strings, not characters; a row's title and url each have this limit to
// themselves.
constexpr std::size_t kMostLineBytes = 4096;
constexpr double kMostCoordinate = 32768;

// Takes integers and fractions from 0 to kMostCoordinate, both ends included; NaN fails the
// comparison and is refused.
bool in_view(const nlohmann::json& value) {
  if (!value.is_number()) return false;
  double n = value.get<double>();
  return n >= 0 && n <= kMostCoordinate;
}

// A line: pieces of text, plain and bold in turn, at most kMostLineBytes in all.
std::optional<shell::MarkedText> as_marked_text(const nlohmann::json& value) {
  if (!value.is_array()) return std::nullopt;
  shell::MarkedText pieces;
  std::size_t bytes = 0;
  for (const auto& piece : value) {
    if (!piece.is_string()) return std::nullopt;
    // Empty pieces are kept, since a piece's position decides its style: in ["", "news", ".com"]
    // the empty first piece makes "news" the bold one.
    pieces.push_back(piece.get<std::string>());
    bytes += pieces.back().size();
  }
  if (bytes > kMostLineBytes) return std::nullopt;
  return pieces;
}

std::optional<shell::SuggestionRow> as_suggestion_row(const nlohmann::json& value) {
  // Both keys must be known to exist before the lookups below: operator[] on a const JSON object
  // may not be given a missing key.
  if (!value.is_object() || !value.contains("title") || !value.contains("url")) return std::nullopt;
  auto title = as_marked_text(value["title"]);
  auto address = as_marked_text(value["url"]);
  if (!title || !address) return std::nullopt;
  return shell::SuggestionRow{std::move(*title), std::move(*address)};
}

}  // namespace

// check_refusal in the command frame's fuzz target compares this text up to the colon and space,
// so a change of wording has to be made there too.
shell::Failure Arguments::invalid(const char* name, const std::string& why) const {
  return shell::fail("invalid args `" + std::string(name) + "` for command `" + command_ + "`: " + why);
}

const nlohmann::json* Arguments::find(const char* name) const {
  // For JSON that is not an object nlohmann's find gives end(), so such arguments read as missing.
  // A key holding null is found, and gives a pointer to a null value rather than nullptr.
  auto found = args_.find(name);
  return found == args_.end() ? nullptr : &*found;
}

shell::Result<TabId> Arguments::tab_id(const char* name) const {
  const nlohmann::json* value = find(name);
  if (!value) return invalid(name, "missing required key");
  if (auto id = as_tab_id(*value)) return *id;
  return invalid(name, "expected an unsigned 32-bit integer");
}

shell::Result<std::optional<TabId>> Arguments::optional_tab_id(const char* name) const {
  const nlohmann::json* value = find(name);
  // Success with an empty optional, which callers must tell apart from the failed Result returned
  // for a wrong type.
  if (!value || value->is_null()) return std::optional<TabId>();
  if (auto id = as_tab_id(*value)) return std::optional<TabId>(*id);
  return invalid(name, "expected an unsigned 32-bit integer or null");
}

// Checks the JSON type only; an empty or malformed address still succeeds here.
shell::Result<std::string> Arguments::address(const char* name) const {
  const nlohmann::json* value = find(name);
  if (!value) return invalid(name, "missing required key");
  if (!value->is_string()) return invalid(name, "expected a string");
  return value->get<std::string>();
}

shell::Result<std::optional<std::string>> Arguments::optional_address(const char* name) const {
  const nlohmann::json* value = find(name);
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return invalid(name, "expected a string or null");
  return std::optional<std::string>(value->get<std::string>());
}

// Accepts the name as a string or as the only key of an object whose value is null, so {"back": 1}
// and an object with two keys are refused.
shell::Result<Navigation> Arguments::action(const char* name) const {
  const nlohmann::json* value = find(name);
  if (!value) return invalid(name, "missing required key");
  std::optional<Navigation> action;
  if (value->is_string()) {
    action = navigation_from_name(value->get<std::string>());
  } else if (value->is_object() && value->size() == 1 && value->begin().value().is_null()) {
    action = navigation_from_name(value->begin().key());  // {"back": null}
  }
  if (action) return *action;
  // An unknown name ends here as well as a wrong type. The list is written by hand and has to
  // follow the names navigation_from_name knows.
  return invalid(name, "expected one of load, back, forward, reload, stop, print, zoom");
}

shell::Result<std::optional<double>> Arguments::optional_zoom(const char* name) const {
  const nlohmann::json* value = find(name);
  if (!value || value->is_null()) return std::optional<double>();
  // No range is applied, so zero and negative numbers pass through.
  if (!value->is_number()) return invalid(name, "expected a number or null");
  return std::optional<double>(value->get<double>());
}

// Both forms fill members in the order x, y, width, height, so [0, 40, 800, 600] equals an object
// with y 40 and width 800. Extra keys in an object are ignored, but an array must have exactly
// four items. Negative numbers pass; viewport_valid is a separate check.
shell::Result<Viewport> Arguments::viewport(const char* name) const {
  const nlohmann::json* value = find(name);
  if (!value) return invalid(name, "missing required key");
  const char* why = "expected an object with numbers x, y, width and height, or an array of four numbers";
  double members[4];
  if (value->is_object()) {
    const char* keys[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
      auto member = value->find(keys[i]);
      if (member == value->end() || !member->is_number()) return invalid(name, why);
      members[i] = member->get<double>();
    }
  } else if (value->is_array() && value->size() == 4) {
    for (int i = 0; i < 4; ++i) {
      if (!(*value)[i].is_number()) return invalid(name, why);
      members[i] = (*value)[i].get<double>();
    }
  } else {
    return invalid(name, why);
  }
  return Viewport{members[0], members[1], members[2], members[3]};
}

shell::Result<std::uint32_t> Arguments::request_id(const char* name) const {
  const nlohmann::json* value = find(name);
  if (!value) return invalid(name, "missing required key");
  // Shares the tab id's check, as both take the same range of integers.
  if (auto id = as_tab_id(*value)) return *id;
  return invalid(name, "expected an unsigned 32-bit integer");
}

// A download's id has the same form as a request's.
shell::Result<std::uint32_t> Arguments::download_id(const char* name) const { return request_id(name); }

shell::Result<DownloadAction> Arguments::download_action(const char* name) const {
  const nlohmann::json* value = find(name);
  if (!value) return invalid(name, "missing required key");
  if (value->is_string())
    if (auto action = download_action_from_name(value->get<std::string>())) return *action;
  return invalid(name, "expected one of cancel, open, show");
}

shell::Result<bool> Arguments::flag(const char* name) const {
  const nlohmann::json* value = find(name);
  if (!value) return invalid(name, "missing required key");
  // Nothing is converted to a truth value: 0, 1 and "true" are refused.
  if (!value->is_boolean()) return invalid(name, "expected true or false");
  return value->get<bool>();
}

// Keeps three outcomes apart, so a caller can tell an argument left out from an explicit false.
shell::Result<std::optional<bool>> Arguments::optional_flag(const char* name) const {
  const nlohmann::json* value = find(name);
  if (!value || value->is_null()) return std::optional<bool>();
  if (!value->is_boolean()) return invalid(name, "expected true, false or null");
  return std::optional<bool>(value->get<bool>());
}

shell::Result<FindAction> Arguments::find_action(const char* name) const {
  const nlohmann::json* value = find(name);
  if (!value) return invalid(name, "missing required key");
  if (value->is_string())
    if (auto action = find_action_from_name(value->get<std::string>())) return *action;
  return invalid(name, "expected one of search, next, previous, finish");
}

// Absent, null and "" all give the same empty string, so a caller cannot tell them apart.
shell::Result<std::string> Arguments::optional_text(const char* name) const {
  const nlohmann::json* value = find(name);
  if (!value || value->is_null()) return std::string();
  if (!value->is_string()) return invalid(name, "expected a string or null");
  return value->get<std::string>();
}

shell::Result<FavoritesFileAction> Arguments::favorites_file_action(const char* name) const {
  const nlohmann::json* value = find(name);
  if (!value) return invalid(name, "missing required key");
  if (value->is_string())
    if (auto action = favorites_file_action_from_name(value->get<std::string>())) return *action;
  return invalid(name, "expected one of import, export");
}

// An empty rows array is still a list, unlike null. The list is filled step by step but returned
// only once every part has passed.
shell::Result<std::optional<shell::SuggestionList>> Arguments::optional_suggestions(const char* name) const {
  const nlohmann::json* value = find(name);
  if (!value || value->is_null()) return std::optional<shell::SuggestionList>();
  const char* why = "expected null or {anchor: {x, y, width, height}, rows: [{title, url}...], selected}, "
                    "each line a list of strings, at most 12 rows";
  if (!value->is_object() || !value->contains("anchor") || !value->contains("rows")) return invalid(name, why);
  const auto& anchor = (*value)["anchor"];
  shell::SuggestionList list;
  double* members[4] = {&list.x, &list.y, &list.width, &list.height};
  const char* keys[4] = {"x", "y", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    // The order of the tests matters: the anchor must be an object and hold the key before
    // operator[] reads it.
    if (!anchor.is_object() || !anchor.contains(keys[i]) || !in_view(anchor[keys[i]])) return invalid(name, why);
    *members[i] = anchor[keys[i]].get<double>();
  }
  const auto& rows = (*value)["rows"];
  // The count is checked before any row is copied.
  if (!rows.is_array() || rows.size() > kMostSuggestionRows) return invalid(name, why);
  for (const auto& spec : rows) {
    auto row = as_suggestion_row(spec);
    if (!row) return invalid(name, why);
    list.rows.push_back(std::move(*row));
  }
  // Read after the rows because their number is the bound: with 3 rows 0 to 2 pass and 3 is
  // refused, and with no rows only null or a missing key will do.
  if (auto selected = value->find("selected"); selected != value->end() && !selected->is_null()) {
    auto index = as_tab_id(*selected);
    if (!index || *index >= list.rows.size()) return invalid(name, "expected `selected` to be null or a row's index");
    // The cast cannot overflow, as the index is below the row limit of 12.
    list.selected = static_cast<int>(*index);
  }
  return std::optional<shell::SuggestionList>(std::move(list));
}

}  // namespace varnelle
