// Driving many tabs through the chrome and reading back the registry and the tab strip.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "harness.h"

namespace stress {

using namespace std::chrono_literals;
using testing_support::Harness;
using testing_support::Json;

// Serves small numbered pages under /p/<n>.
inline void serve_small_pages(Harness& h) {
  h.server().route("/p/", [](const std::string& path, const std::string&) {
    return testing_support::Response{200, "text/html; charset=utf-8",
                                     testing_support::page("Page " + path.substr(3), "<p>" + path + "</p>")};
  });
}

// Labels of the page views in the registry.
inline std::set<std::string> page_labels(Harness& h) {
  std::set<std::string> labels;
  for (const auto& [label, view] : h.app().views())
    if (label != "shell") labels.insert(label);
  return labels;
}

// Tab ids in the chrome's strip, left to right, and the selected one.
inline std::vector<int> strip_ids(Harness& h) {
  Json ids = h.eval("return [...document.querySelectorAll('#tabs .tab')].map(t => Number(t.dataset.id));");
  return ids.is_array() ? ids.get<std::vector<int>>() : std::vector<int>{};
}

inline int selected_id(Harness& h) {
  Json id = h.eval("const t = document.querySelector('#tabs .tab.active'); return t ? Number(t.dataset.id) : 0;");
  return id.is_number() ? id.get<int>() : 0;
}

// Clicks "New Tab", types the address into the address field and submits it, as a user does.
inline void open_tab_on(Harness& h, const std::string& address) {
  h.eval("document.querySelector('#new-tab').click();"
         "const field = document.querySelector('#address'); field.focus(); field.value = " +
         Json(address).dump() + "; document.querySelector('#address-form').requestSubmit();");
}

// Clicks the close button of the tab with this id.
inline void click_close(Harness& h, int id) {
  h.eval("document.querySelector('#tabs .tab[data-id=\"" + std::to_string(id) + "\"] .tab-close').click();");
}

// Waits until the registry holds exactly these page views.
inline bool wait_pages(Harness& h, const std::set<std::string>& expected, std::chrono::milliseconds timeout = 20s) {
  return h.wait_until([&] { return page_labels(h) == expected; }, timeout);
}

inline std::string label_of(int id) { return "page-" + std::to_string(id); }

}  // namespace stress
