#include "pages/links.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "pages/chrome_events.h"
#include "pages/page_watch.h"

namespace varnelle {
namespace {

using Clock = shell::UserInput::Clock;

// What is kept of one page view's links, on its native view.
struct LinkWatch {
  Clock::time_point tab_press{};  // the press that opened the last tab
  std::string hovered;            // the address last named to the chrome, "" for none
};

constexpr const char* kLinkWatchKey = "varnelle-link-watch";

LinkWatch& link_watch(WebKitWebView* native) {
  auto* watch = static_cast<LinkWatch*>(g_object_get_data(G_OBJECT(native), kLinkWatchKey));
  if (!watch) {
    watch = new LinkWatch;
    g_object_set_data_full(G_OBJECT(native), kLinkWatchKey, watch, [](gpointer data) { delete static_cast<LinkWatch*>(data); });
  }
  return *watch;
}

bool asks_for_tab(const shell::LinkClick& click) {
  return click.button == GDK_BUTTON_MIDDLE || (click.button == GDK_BUTTON_PRIMARY && click.ctrl);
}

// The engine reports no button for the click events a page makes up itself; the press that
// the view itself saw just before is asked for too, as for pop-ups, and counts once.
bool pressed_by_user(const shell::UserInput& input, const shell::LinkClick& click) {
  if (!input.press_within(kUserActWindow) || input.last_press_button != click.button) return false;
  return click.button != GDK_BUTTON_PRIMARY || (input.last_press_state & GDK_CONTROL_MASK) != 0;
}

// The address a click would load, as the address bar writes it; nothing for what no click loads.
std::string shown_address(const std::string& uri) {
  auto address = url::parse(uri);
  return address && allow_page(*address) ? address->href() : std::string();
}

void send_hover(shell::App& app, TabId id, const std::string& address) {
  nlohmann::ordered_json payload;
  payload["id"] = id;
  payload["url"] = address.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(address);
  tell_chrome(app, "browser:hover", payload);
}

}  // namespace

bool open_link(shell::App& app, TabId id, shell::WebView& view, const shell::LinkClick& click) {
  if (!asks_for_tab(click) || !pressed_by_user(view.input(), click)) return false;
  LinkWatch& watch = link_watch(view.native());
  // Whatever else the page follows on the same press opens nothing more, here or in the view.
  if (watch.tab_press == view.input().last_press) return true;
  watch.tab_press = view.input().last_press;
  auto address = url::parse(click.uri);
  if (!address || !allow_page(*address) || refuse_another_page(app, id)) return true;
  nlohmann::ordered_json payload;
  payload["id"] = id;
  payload["url"] = address->href();
  payload["background"] = (view.input().last_press_state & GDK_SHIFT_MASK) == 0;
  tell_chrome(app, "browser:open-tab", payload);
  return true;
}

void note_hover(shell::App& app, TabId id, shell::WebView& view, const std::string& link_uri) {
  LinkWatch& watch = link_watch(view.native());
  std::string address = link_uri.empty() ? std::string() : shown_address(link_uri);
  if (address == watch.hovered) return;
  watch.hovered = address;
  send_hover(app, id, address);
}

std::string_view hover_watch_script() {
  // The innermost element under the pointer is the last one that matches :hover; in a frame's
  // element the frame's own script reports. Prototypes are this world's, not the page's.
  return R"js((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.varnelleHover;
  if (!handler) return;
  const linkUnderPointer = () => {
    const hovered = document.querySelectorAll(":hover");
    const innermost = hovered[hovered.length - 1];
    if (!innermost || innermost.localName === "iframe" || innermost.localName === "frame") return undefined;
    return innermost.closest("a[href], area[href]");
  };
  const address = (link) => {
    if (typeof link.href === "string") return link.href;
    try { return new URL(link.getAttribute("href"), link.baseURI).href; } catch (error) { return ""; }
  };
  new MutationObserver((records) => {
    if (!records.some((record) => record.target.matches(":hover"))) return;
    const link = linkUnderPointer();
    if (link !== undefined) handler.postMessage(link ? address(link) : "");
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ["href"] });
})();)js";
}

void forget_hover(shell::App& app, TabId id, shell::WebView& view) { note_hover(app, id, view, ""); }

}  // namespace varnelle
