/*
 * Turns a JSON file of URL test cases into Case values and compares what the URL parser gives with
 * what each case expects. load_cases() first repairs the raw text, since the JSON parser rejects
 * unpaired surrogate escapes, and then keeps just the fields a case lists. check_case() parses the
 * optional base, then the input against it, and reads each listed getter by name.
 */
#include "wpt_cases.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "url/url.h"

namespace urltest {
namespace {

// The value of the "\uXXXX" escape at `pos`, or -1 when there is none.
int escape_at(const std::string& s, std::size_t pos) {
  if (pos + 6 > s.size() || s[pos] != '\\' || s[pos + 1] != 'u') return -1;
  try {
    std::size_t used = 0;
    int value = std::stoi(s.substr(pos + 2, 4), &used, 16);
    // std::stoi stops at the first character that is not a hex digit, so "00G1" uses only 2
    // characters and is refused.
    return used == 4 ? value : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

// The -1 from escape_at falls in neither surrogate range, so callers can pass its result straight
// in.
bool is_high_surrogate(int v) { return v >= 0xD800 && v <= 0xDBFF; }
bool is_low_surrogate(int v) { return v >= 0xDC00 && v <= 0xDFFF; }

std::string getter(const url::Url& u, const std::string& name) {
  if (name == "href") return u.href();
  if (name == "origin") return u.origin();
  if (name == "protocol") return u.protocol();
  if (name == "username") return u.username();
  if (name == "password") return u.password();
  if (name == "host") return u.host();
  if (name == "hostname") return u.hostname();
  if (name == "port") return u.port();
  if (name == "pathname") return u.pathname();
  if (name == "search") return u.search();
  if (name == "hash") return u.hash();
  // An unknown name yields this text, so it shows up as a mismatch instead of passing unnoticed.
  return "<unknown getter " + name + ">";
}

}  // namespace

std::string replace_unpaired_surrogate_escapes(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size();) {
    if (json[i] != '\\') {
      out += json[i++];
      continue;
    }
    int value = escape_at(json, i);
    if (value < 0) {  // another escape: copy it whole so "\\uD800" stays text
      out.append(json, i, 2);
      i += 2;
      continue;
    }
    if (is_high_surrogate(value) && is_low_surrogate(escape_at(json, i + 6))) {
      out.append(json, i, 12);
      i += 12;
    } else if (is_high_surrogate(value) || is_low_surrogate(value)) {
      out += "\\uFFFD";
      i += 6;
    } else {
      out.append(json, i, 6);
      i += 6;
    }
  }
  return out;
}

std::vector<Case> load_cases(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::stringstream text;
  text << file.rdbuf();
  auto json = nlohmann::json::parse(replace_unpaired_surrogate_escapes(text.str()));
  std::vector<Case> cases;
  for (const auto& entry : json) {
    if (!entry.is_object()) continue;
    Case c;
    c.input = entry.at("input").get<std::string>();
    // A null or absent base leaves c.base empty, which check_case treats as parsing without a
    // base.
    if (entry.contains("base") && entry["base"].is_string()) c.base = entry["base"].get<std::string>();
    c.failure = entry.value("failure", false);
    for (const char* name : {"href", "origin", "protocol", "username", "password", "host",
                             "hostname", "port", "pathname", "search", "hash"}) {
      if (entry.contains(name)) c.expected.emplace_back(name, entry[name].get<std::string>());
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

std::vector<std::string> check_case(const Case& c) {
  std::optional<url::ParseResult> base;
  if (c.base) {
    base.emplace(url::parse(*c.base));
    if (!*base) {
      // A base that does not parse counts as the expected failure, without trying the input.
      if (c.failure) return {};
      return {"base does not parse: " + base->error()};
    }
  }
  // The parser gets a pointer to the Url held inside base, so base must stay alive during the
  // call. The two stars unwrap the optional and then the parse result.
  auto result = url::parse(c.input, base ? &**base : nullptr);
  if (c.failure) {
    if (result) return {"parsed as " + result->href() + " but should fail"};
    return {};
  }
  if (!result) return {"failed: " + result.error()};
  std::vector<std::string> mismatches;
  // Only getters listed in the file are compared, so a case that expects success but lists none
  // passes once it parses.
  for (const auto& [name, want] : c.expected) {
    std::string got = getter(*result, name);
    if (got != want) mismatches.push_back(name + ": got \"" + got + "\", want \"" + want + "\"");
  }
  return mismatches;
}

std::string describe(const Case& c) {
  std::string text = "\"" + c.input + "\"";
  if (c.base) text += " against \"" + *c.base + "\"";
  return text;
}

}  // namespace urltest
