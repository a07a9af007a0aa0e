/*
 * Carries out the chrome's navigation requests for a tab and reports where that tab stands. A
 * request's name is mapped to an action, and navigate_page finds the tab's page, then either asks
 * the view directly or runs a step on its native widget. Loads, reloads and moves through the
 * history are marked with expect_own_load before they start, which sets them apart from loads the
 * page itself begins. page_state reads the engine's flags first and the address after them, and
 * answers both as JSON.
 */
#include "pages/navigation.h"

#include <webkit2/webkit2.h>

#include "pages/page_source.h"
#include "pages/page_watch.h"

#include <array>
#include <optional>
#include <utility>

namespace varnelle {
namespace {

// Only an action listed here can be asked for by name. Names are compared exactly, so "Back" or an
// empty name finds nothing.
constexpr std::array<std::pair<std::string_view, Navigation>, 8> kNames{{
    {"load", Navigation::load},
    {"back", Navigation::back},
    {"forward", Navigation::forward},
    {"reload", Navigation::reload},
    {"stop", Navigation::stop},
    {"print", Navigation::print},
    {"zoom", Navigation::zoom},
    {"save", Navigation::save},
}};

// Success has no value to carry, so its answer is the JSON text null; a failure passes on the
// request's own error.
Answer answered(const shell::Result<void>& request) {
  if (!request) return shell::Failure{request.error()};
  return std::string("null");
}

// The check, the mark and the move share one step on the native view. With no entry to go to, no
// mark is set, because no load would follow for it to belong to; stop sets none either.
asio::awaitable<Answer> run_native(const shell::ViewRef& page, Navigation action) {
  std::function<NavigationState(WebKitWebView*)> step = [action](WebKitWebView* view) {
    if ((action == Navigation::back && webkit_web_view_can_go_back(view)) ||
        (action == Navigation::forward && webkit_web_view_can_go_forward(view)))
      expect_own_load(view);
    return native_navigation(view, action);
  };
  auto state = co_await page->run<NavigationState>(std::move(step));
  if (!state) co_return shell::Failure{state.error()};
  co_return std::string("null");
}

// Marks the load that the next request starts as the program's own; steps run in order.
shell::Result<void> mark_own_load(shell::App& app, const shell::ViewRef& page, bool by_user = true) {
  // The view may close between posting and running, so it is asked again inside the step before
  // its native widget is touched.
  return app.post([page, by_user] {
    if (page->alive()) expect_own_load(page->native(), by_user);
  });
}

}  // namespace

std::optional<Navigation> navigation_from_name(std::string_view name) {
  for (const auto& [text, action] : kNames)
    if (text == name) return action;
  return std::nullopt;
}

// An absent value is written as null, so the reader finds all four keys each time. Bytes that are
// not valid UTF-8 are replaced, where the library's default handler would throw.
std::string navigation_state_json(const NavigationState& state) {
  nlohmann::ordered_json value;
  value["canGoBack"] = state.can_go_back;
  value["canGoForward"] = state.can_go_forward;
  value["loading"] = state.loading ? nlohmann::ordered_json(*state.loading) : nlohmann::ordered_json(nullptr);
  value["url"] = state.url ? nlohmann::ordered_json(*state.url) : nlohmann::ordered_json(nullptr);
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The flags are read right after the request, so they describe that moment and not the end of the
// move. Without an action this only reads. The url stays empty for the caller to fill.
NavigationState native_navigation(WebKitWebView* view, std::optional<Navigation> action) {
  if (action == Navigation::back) webkit_web_view_go_back(view);
  if (action == Navigation::forward) webkit_web_view_go_forward(view);
  if (action == Navigation::stop) webkit_web_view_stop_loading(view);
  NavigationState state;
  state.can_go_back = webkit_web_view_can_go_back(view);
  state.can_go_forward = webkit_web_view_can_go_forward(view);
  state.loading = webkit_web_view_is_loading(view) != FALSE;
  return state;
}

asio::awaitable<Answer> navigate_page(shell::App& app, TabId id, Navigation action, std::optional<std::string> url,
                                      std::optional<double> zoom, bool by_user) {
  auto page = get_page(app, id);
  if (!page) co_return shell::Failure{page.error()};
  const shell::ViewRef& view = page.value();
  switch (action) {
    case Navigation::load: {
      if (!url) co_return shell::fail(kMissingAddress);
      auto address = page_url(*url);
      if (!address) co_return shell::Failure{address.error()};
      // When the mark cannot be posted the load is not requested either, so no load leaves here
      // unmarked.
      if (auto marked = mark_own_load(app, view, by_user); !marked) co_return shell::Failure{marked.error()};
      co_return answered(view->load(address->href()));
    }
    case Navigation::reload:
      if (auto marked = mark_own_load(app, view); !marked) co_return shell::Failure{marked.error()};
      co_return answered(view->reload());
    case Navigation::print:
      co_return answered(view->print());
    case Navigation::save: {
      auto answer = co_await save_page(app, id);
      co_return answer;
    }
    case Navigation::zoom:
      // The range is tested and then negated so that NaN, which fails both comparisons, is refused
      // too. 0.5 and 2 pass, 2.1 does not.
      if (!zoom || !(*zoom >= 0.5 && *zoom <= 2)) co_return shell::fail(kInvalidZoom);
      co_return answered(view->set_zoom(*zoom));
    case Navigation::back:
    case Navigation::forward:
    case Navigation::stop:
    {
      auto answer = co_await run_native(view, action);
      co_return answer;
    }
  }
  co_return shell::fail(kInvalidZoom);
}

asio::awaitable<Answer> page_state(shell::App& app, TabId id) {
  auto page = get_page(app, id);
  if (!page) co_return shell::Failure{page.error()};
  shell::ViewRef view = page.value();
  // After the user stayed on a page that asked before being left, or a load turned out to be a
  // file, the engine goes on reporting that load as under way at its address: the page still
  // shown is the state.
  std::function<NavigationState(WebKitWebView*)> probe = [](WebKitWebView* native) {
    NavigationState state = native_navigation(native, std::nullopt);
    if (auto shown = held_address(native)) {
      state.loading = false;
      state.url = *shown;
    }
    return state;
  };
  auto state = co_await view->run<NavigationState>(std::move(probe));
  if (!state) co_return shell::Failure{state.error()};
  std::optional<std::string> shown = std::move(state.value().url);
  // The address is taken out here and put back only when allow_page accepts it. The "view-source:"
  // address of a source tab is not accepted, so its url is null.
  state.value().url.reset();
  if (!shown) {
    // The address is read in a separate request, after the flags.
    auto uri = co_await view->uri();
    // A failed read is no failure of the whole answer: the flags are still sent, with a null url.
    if (uri) shown = uri.value();
  }
  if (shown) {
    auto address = url::parse(*shown);
    if (address && allow_page(*address)) state.value().url = address->href();
  }
  co_return navigation_state_json(state.value());
}

}  // namespace varnelle
