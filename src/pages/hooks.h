// The hooks every page view carries, and the events they send to the chrome.
#pragma once

#include <optional>
#include <string>

#include "pages/page_view.h"

namespace varnelle {

// The payload of "browser:page": a load (url and loading set), a title (title set), or a
// failure (loading false, error set, url set when the failing address is a web address).
struct PageEvent {
  TabId id = 0;
  std::optional<std::string> url{};
  std::optional<std::string> title{};
  std::optional<bool> loading{};
  std::optional<std::string> error{};  // on the wire only when set
  std::optional<bool> user{};  // for a load: whether the user started it, not the page by itself
  std::optional<bool> download{};  // a load that became a file: the view keeps the document it had
};

std::string page_event_json(const PageEvent& event);
void emit_page(shell::App& app, const PageEvent& event);

// The navigation, new-window, pop-up, link, hover, typed-text, page-load, title, history,
// permission, download, failure, key, focus and full-screen hooks, bound to a tab id;
// `first_by_user`: whether the view's first load is the user's.
shell::ChildHooks page_hooks(shell::App& app, TabId id, bool first_by_user);

}  // namespace varnelle
