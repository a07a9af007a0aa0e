// Real input for the chrome's feature tests: real clicks into a page view and real key
// presses (XTest through xdotool), on a display of the test's own.
#pragma once

#include <optional>
#include <utility>

#include "features_support.h"

namespace features {

inline bool have_xdotool() {
  gchar* path = g_find_program_in_path("xdotool");
  g_free(path);
  return path != nullptr;
}

#define REQUIRE_XDOTOOL() \
  if (!have_xdotool()) GTEST_SKIP() << "needs xdotool"

// A page that records every key it is given (modifier keys aside) and cancels them all, as
// a hostile page would to keep the browser's keys, and notes the pointer passing over it.
// The link `#next` along its top leads to "/next"; plain text `#plain` fills the rest.
inline std::string keeper_page(const std::string& title) {
  return testing_support::page(
      title,
      "<style>html, body { margin: 0; height: 100%; } #next { display: block; height: 40px; }"
      " #plain { height: calc(100% - 40px); }</style>"
      "<script>window.__keys = []; addEventListener('keydown', (e) => {"
      " if (!['Control', 'Shift', 'Alt', 'Meta'].includes(e.key)) window.__keys.push(e.key);"
      " e.preventDefault(); e.stopImmediatePropagation(); }, true);"
      " addEventListener('mousemove', () => { window.__pointed = true; });</script>"
      "<a id=next href='/next'>Next page</a><div id=plain>Keys go here.</div>");
}

// Serves /<name> as a keeper page titled `name`.
inline void serve_keepers(Harness& h) {
  h.server().route("/", [](const std::string& path, const std::string&) {
    return testing_support::Response{200, "text/html", keeper_page(path.substr(1))};
  });
}

inline bool has_focus(Harness& h, const std::string& label) {
  WebKitWebView* view = h.native(label);
  return view && gtk_widget_is_focus(GTK_WIDGET(view));
}

inline std::string current_page(Harness& h) {
  return "page-" + std::to_string(h.eval("return Number(document.querySelector('#tabs .tab.active').dataset.id);").get<int>());
}

// The screen point at the middle of an element of a page view, or none when it has no such element.
inline std::optional<std::pair<int, int>> screen_point_of(Harness& h, const std::string& label, const std::string& id) {
  Json centre = h.eval(label, "const r = document.getElementById(" + Json(id).dump() +
                                  ")?.getBoundingClientRect(); return r ? [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)] : null;");
  if (!centre.is_array()) return std::nullopt;
  GtkAllocation a = h.allocation(label);
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(h.window()), &x, &y);
  return std::pair{x + a.x + centre[0].get<int>(), y + a.y + centre[1].get<int>()};
}

// A real click on the middle of an element of the current tab's page (by default its plain
// text), once the pointer is seen to be over the page; answers once the view has the keyboard.
inline ::testing::AssertionResult click_into_page(Harness& h, const std::string& id = "plain") {
  std::string label = current_page(h);
  if (!h.wait_until([&] { return h.visible(label) && gtk_widget_get_mapped(GTK_WIDGET(h.native(label))); }))
    return ::testing::AssertionFailure() << label << " is not shown";
  if (!h.wait_js(label, "document.readyState === 'complete'")) return ::testing::AssertionFailure() << label << " never loaded";
  h.eval(label, "window.__pointed = false;");
  auto point = screen_point_of(h, label, id);
  if (!point) return ::testing::AssertionFailure() << "no #" << id << " in " << label;
  auto [x, y] = *point;
  bool over = false;
  for (int attempt = 0; attempt < 20 && !over; ++attempt) {
    std::string point = std::to_string(x + attempt % 2) + " " + std::to_string(y);
    if (!xdotool("mousemove " + point)) return ::testing::AssertionFailure() << "xdotool failed";
    over = h.wait_js(label, "window.__pointed", 500ms);
  }
  if (!over) return ::testing::AssertionFailure() << "the pointer never reached " << label;
  if (!xdotool("click 1")) return ::testing::AssertionFailure() << "xdotool failed";
  if (!h.wait_until([&] { return has_focus(h, label); }, 5s))
    return ::testing::AssertionFailure() << label << " did not take the keyboard";
  return ::testing::AssertionSuccess();
}

inline bool press(Harness& h, const std::string& keys) {
  bool sent = xdotool("key " + keys);
  h.pump(20ms);
  return sent;
}

// Keys pressed since the page loaded, as the page saw them.
inline Json page_keys(Harness& h) { return h.eval(current_page(h), "return window.__keys;"); }

// Presses a key that goes to the page and waits for it: every key pressed before it has
// then been dealt with.
inline ::testing::AssertionResult settle_keys(Harness& h) {
  if (!press(h, "x")) return ::testing::AssertionFailure() << "xdotool failed";
  if (!h.wait_js(current_page(h), "window.__keys.at(-1) === 'x'", 5s))
    return ::testing::AssertionFailure() << "the page never got the key";
  return ::testing::AssertionSuccess();
}

// The address field has the keyboard: the chrome's view has it natively, and its document
// knows it (which the engine tells the document a moment later).
inline bool wait_address_focused(Harness& h) {
  return h.wait_until([&] { return has_focus(h, "shell"); }) &&
         h.wait_js("document.hasFocus() && document.activeElement === document.querySelector('#address')");
}

}  // namespace features
