// Helpers of the theme tests: computed-style tables read in one script run, and user steps.
#pragma once

#include <string>
#include <vector>

#include "harness.h"

namespace theme_testing {

using testing_support::Harness;
using testing_support::Json;

struct Measure {
  std::string selector;
  std::string property;  // a computed style property, or rect.x/y/width/height
  std::string expected;
};

// Reads every row in one script run.
inline Json read_measures(Harness& h, const std::vector<Measure>& rows) {
  Json table = Json::array();
  for (const auto& row : rows) table.push_back({row.selector, row.property});
  return h.eval("const rows = " + table.dump() + R"js(;
    return rows.map(([selector, property]) => {
      const element = document.querySelector(selector);
      if (!element) return "missing " + selector;
      if (property.startsWith("rect.")) {
        const r = element.getBoundingClientRect();
        return String(Math.round(r[property.slice(5)] * 100) / 100);
      }
      return getComputedStyle(element).getPropertyValue(property);
    });
  )js");
}

inline void expect_measures(Harness& h, const std::string& state, const std::vector<Measure>& rows) {
  Json actual = read_measures(h, rows);
  ASSERT_EQ(actual.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(actual[i].get<std::string>(), rows[i].expected)
        << rows[i].selector << " " << rows[i].property << " (" << state << ")";
}

inline void click(Harness& h, const std::string& selector) {
  h.eval("document.querySelector(" + Json(selector).dump() + ").click();");
}

// Loads a loopback page in the current tab by typing into the address field.
inline void load_through_address(Harness& h, const std::string& url, const std::string& title) {
  h.eval("const field = document.querySelector('#address'); field.focus(); field.value = " + Json(url).dump() +
         "; document.querySelector('#address-form').requestSubmit();");
  ASSERT_TRUE(h.wait_js("document.querySelector('#caption-title').textContent === " +
                        Json(title + " - Wanderpane").dump()));
}

// Waits (bounded) for the chrome to run one rendering update. After a window resize the
// engine can leave an already requested frame pending until something asks for a new one;
// asking here keeps the tests about the theme rather than about that scheduling.
inline void next_frame(Harness& h) {
  h.eval("await Promise.race([new Promise((done) => requestAnimationFrame(done)),"
         " new Promise((done) => setTimeout(done, 1000))]);");
}

}  // namespace theme_testing
