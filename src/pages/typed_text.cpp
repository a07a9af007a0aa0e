#include "pages/typed_text.h"

#include <chrono>
#include <set>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "pages/chrome_events.h"

namespace varnelle {
namespace {

// How long after the user's key or press the engine may take to report what it typed, on a
// machine under load. A page's script can claim a text act only within it.
constexpr std::chrono::seconds kTextActWindow{3};
// Past this many frames reporting text, further ones change nothing: the page holds some.
constexpr std::size_t kFramesKept = 64;

// The frames of one page view's document that hold text the user typed, on its native view.
struct TypedWatch {
  std::set<std::string, std::less<>> frames;
  bool announced = false;  // what the chrome was last told
};

constexpr const char* kTypedWatchKey = "varnelle-typed-watch";

TypedWatch& typed_watch(WebKitWebView* native) {
  auto* watch = static_cast<TypedWatch*>(g_object_get_data(G_OBJECT(native), kTypedWatchKey));
  if (!watch) {
    watch = new TypedWatch;
    g_object_set_data_full(G_OBJECT(native), kTypedWatchKey, watch, [](gpointer data) { delete static_cast<TypedWatch*>(data); });
  }
  return *watch;
}

void announce(shell::App& app, TabId id, TypedWatch& watch) {
  bool typed = !watch.frames.empty();
  if (typed == watch.announced) return;
  watch.announced = typed;
  nlohmann::ordered_json payload;
  payload["id"] = id;
  payload["typed"] = typed;
  tell_chrome(app, "browser:typed", payload);
}

}  // namespace

std::string_view typed_text_script() {
  // The input event's target is a shadow root's host outside it; its first node is the field
  // itself where the root is open. Prototypes and `crypto` are this world's, not the page's.
  return R"js((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.varnelleTyped;
  if (!handler) return;
  const frame = Array.from(crypto.getRandomValues(new Uint32Array(4)), (part) => part.toString(36)).join("");
  const textInputs = new Set(["text", "search", "email", "url", "tel", "password", "number"]);
  const typed = new Set();
  const field = (event) => {
    const first = event.composedPath()[0];
    if (first instanceof HTMLTextAreaElement) return first;
    if (first instanceof HTMLInputElement) return textInputs.has(first.type) ? first : null;
    if (first instanceof HTMLElement && first.isContentEditable) return first;
    return event.target instanceof Element && event instanceof InputEvent ? event.target : null;
  };
  const holdsText = (element) => {
    if (element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement) return element.value !== "";
    if (element instanceof HTMLElement && element.isContentEditable) return element.textContent.trim() !== "";
    return true;
  };
  const report = () => handler.postMessage(frame + (typed.size > 0 ? " typed" : " clear"));
  addEventListener("input", (event) => {
    if (!event.isTrusted) return;
    const element = field(event);
    if (!element) return;
    if (holdsText(element)) typed.add(element);
    else typed.delete(element);
    report();
  }, true);
  addEventListener("submit", (event) => {
    if (!event.isTrusted || !(event.target instanceof HTMLFormElement)) return;
    for (const element of typed) if (element.form === event.target || event.target.contains(element)) typed.delete(element);
    report();
  }, true);
  // A page that sends what was typed by script (a chat's Enter) empties its field itself,
  // without an input event: the fields are looked at again after each key and focus change.
  const recheck = () => {
    if (typed.size === 0) return;
    for (const element of typed) if (!element.isConnected || !holdsText(element)) typed.delete(element);
    if (typed.size === 0) report();
  };
  addEventListener("keyup", recheck, true);
  addEventListener("focusout", recheck, true);
  addEventListener("pagehide", () => {
    if (typed.size > 0) handler.postMessage(frame + " clear");
  }, true);
})();)js";
}

void note_typed(shell::App& app, TabId id, shell::WebView& view, std::string_view report) {
  auto space = report.rfind(' ');
  if (space == std::string_view::npos || space == 0) return;
  std::string_view frame = report.substr(0, space), word = report.substr(space + 1);
  TypedWatch& watch = typed_watch(view.native());
  if (word == "clear") {
    if (auto found = watch.frames.find(frame); found != watch.frames.end()) watch.frames.erase(found);
  } else if (word == "typed") {
    if (!view.input().text_act_within(kTextActWindow) || watch.frames.size() >= kFramesKept) return;
    watch.frames.emplace(frame);
  }
  announce(app, id, watch);
}

void forget_typed(shell::App& app, TabId id, shell::WebView& view) {
  TypedWatch& watch = typed_watch(view.native());
  watch.frames.clear();
  announce(app, id, watch);
}

}  // namespace varnelle
