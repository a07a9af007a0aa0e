/*
 * Creates the page views of tabs, places them in the window and decides which addresses they may
 * show. Tabs and views are tied together by label alone: page_label builds it, get_page looks it
 * up, and present_page picks out page views by its prefix. allow_page is the common test for page
 * addresses, used for opening here and for loading, history, source and saving elsewhere.
 * open_page leaves its view hidden, and present_page later shows one page and hides the others.
 */
#include "pages/page_view.h"

#include <cmath>

#include "pages/hooks.h"
#include "pages/links.h"
#include "pages/page_history.h"
#include "pages/page_watch.h"
#include "pages/permissions.h"
#include "pages/typed_text.h"
#include "shell/config.h"

namespace varnelle {

// Tab 7 becomes "page-7". present_page looks for the same "page-" prefix, so the two must change
// together.
std::string page_label(TabId id) { return "page-" + std::to_string(id); }

shell::Result<shell::ViewRef> get_page(shell::App& app, TabId id) {
  if (auto view = app.find(page_label(id))) return view;
  return shell::fail(kTabClosed);
}

bool reserved_host(std::string_view host) {
  // "ipc.localhost." and "ipc.localhost.." name the same host to a resolver.
  while (host.ends_with('.')) host.remove_suffix(1);
  auto within = [host](std::string_view reserved) {
    if (host == reserved) return true;
    // The character before the suffix must be a dot. With "b.c" reserved, "a.b.c" has a dot at
    // index 5 - 3 - 1 = 1 and matches; "ab.c" has an "a" at index 0 and does not.
    return host.size() > reserved.size() && host.ends_with(reserved) && host[host.size() - reserved.size() - 1] == '.';
  };
  return within(shell::kBridgeHost) || within(shell::kContentHost);
}

// An address with a user name or password is refused outright, not stripped of them.
bool allow_page(const url::Url& address) {
  if (!address.has_host()) return false;
  if (address.scheme() != "http" && address.scheme() != "https") return false;
  if (!address.username().empty() || !address.password().empty()) return false;
  // The parser has already lowered, percent-decoded and mapped the host.
  return !reserved_host(address.hostname());
}

// Covers only addresses that allow_page refuses; an ordinary https address gets false here.
bool allow_frame(const url::Url& address) {
  std::string scheme = address.scheme();
  if (scheme == "data" || scheme == "blob") return true;
  // A new frame keeps its first empty document when its about:blank load is refused: that
  // document is what editors and mail readers write into. A refused about:blank navigation
  // cannot blank the top document, which the engine would not have let the guard tell apart.
  return address.href() == "about:srcdoc";
}

shell::Result<url::Url> page_url(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed || !allow_page(*parsed)) return shell::fail(kInvalidAddress);
  return *parsed;
}

// Both ends count: 0 and 32768 pass, while negative numbers, NaN and infinity fail.
bool viewport_valid(const Viewport& v) {
  auto in_range = [](double n) { return std::isfinite(n) && n >= 0 && n <= 32768; };
  return in_range(v.x) && in_range(v.y) && in_range(v.width) && in_range(v.height);
}

// Handlers on the page's elements run before this window listener, so a menu the page has
// cancelled is left alone. Selected text, links, media and editable fields keep the engine's menu.
// Elsewhere that menu is suppressed and the document is sent to the "varnelle-menu:open" address
// instead.
std::string_view context_menu_script() {
  return R"js((() => {
  const keep = "a[href], img, video, audio, input, textarea, select, [contenteditable]";
  window.addEventListener("contextmenu", (event) => {
    if (event.defaultPrevented) return;
    const selection = document.getSelection();
    if (selection && selection.toString() !== "") return;
    let target = event.target;
    if (target && !(target instanceof Element)) target = target.parentElement;
    try {
      if (target && target.closest(keep)) return;
    } catch (error) {}
    event.preventDefault();
    document.location = "varnelle-menu:open";
  });
})();)js";
}

// Each script starts on a new line, so a line comment ending one cannot swallow the start of the
// next.
std::string page_frame_script() {
  return std::string(delegation_guard_script()) + "\n" + std::string(hover_watch_script()) + "\n" +
         std::string(typed_text_script());
}

asio::awaitable<Answer> open_page(shell::App& app, const shell::ViewRef& caller, TabId id, std::string url,
                                  bool by_user, std::string history) {
  auto address = page_url(url);
  if (!address) co_return shell::Failure{address.error()};
  if (refuse_another_page(app, id)) co_return shell::fail(kTooManyPages);
  shell::ChildSpec spec;
  spec.label = page_label(id);
  spec.url = address->href();
  spec.init_script = std::string(context_menu_script());
  spec.frame_script = page_frame_script();
  spec.hooks = page_hooks(app, id, by_user);
  // A stored history that is not one the page host would have kept is skipped.
  spec.history = stored_history(history);
  // The same rule that history_text applies when a list is sent to the chrome is handed over for
  // its return.
  spec.keep_entry = keep_history_entry;
  std::string window = caller->label();
  auto created = co_await app.add_child(std::move(window), std::move(spec));
  if (!created) co_return shell::Failure{created.error()};
  if (auto hidden = created.value()->hide(); !hidden) co_return shell::Failure{hidden.error()};
  co_return std::string("null");
}

// Without an id every page view is hidden. The tab is looked up before anything is hidden, so
// asking for a closed tab leaves the current page in view.
asio::awaitable<Answer> present_page(shell::App& app, std::optional<TabId> id, Viewport viewport) {
  if (!viewport_valid(viewport)) co_return shell::fail(kInvalidContentArea);
  shell::ViewRef selected;
  if (id) {
    auto page = get_page(app, *id);
    if (!page) co_return shell::Failure{page.error()};
    selected = page.value();
  }
  for (const auto& [label, view] : app.views()) {
    if (!label.starts_with("page-") || view == selected) continue;
    if (auto hidden = view->hide(); !hidden) co_return shell::Failure{hidden.error()};
  }
  if (selected) {
    // A collapsed area is valid, but the view gets at least one unit each way: 0 by 600 becomes 1
    // by 600. Bounds are set before showing, so the page does not appear at its old place first.
    double width = std::max(viewport.width, 1.0), height = std::max(viewport.height, 1.0);
    if (auto placed = selected->set_bounds(viewport.x, viewport.y, width, height); !placed)
      co_return shell::Failure{placed.error()};
    if (auto shown = selected->show(); !shown) co_return shell::Failure{shown.error()};
  }
  co_return std::string("null");
}

}  // namespace varnelle
