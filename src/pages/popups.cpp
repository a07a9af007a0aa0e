#include "pages/popups.h"

#include <atomic>
#include <optional>

#include "pages/chrome_events.h"
#include "pages/hooks.h"
#include "pages/page_watch.h"

namespace varnelle {
namespace {

std::atomic<TabId> next_popup_tab{kFirstPopupTab};

bool empty_window(const std::string& uri) { return uri.empty() || uri == "about:blank"; }

// The page hooks, and the page's window.close(), which only a window opened by a script may
// use: an ordinary tab's page cannot close its tab.
shell::ChildHooks popup_hooks(shell::App& app, TabId id) {
  shell::ChildHooks hooks = page_hooks(app, id, true);
  hooks.close = [&app, id](shell::WebView&) { tell_chrome(app, "browser:close-tab", nlohmann::ordered_json(id)); };
  return hooks;
}

void announce(shell::App& app, TabId popup, TabId opener, const std::optional<url::Url>& address, bool beside) {
  nlohmann::ordered_json payload;
  payload["id"] = popup;
  payload["opener"] = opener;
  payload["url"] = address ? nlohmann::ordered_json(address->href()) : nlohmann::ordered_json(nullptr);
  payload["beside"] = beside;
  tell_chrome(app, "browser:popup", payload);
}

}  // namespace

shell::ViewRef open_popup(shell::App& app, TabId id, shell::WebView& opener, const std::string& uri) {
  std::optional<url::Url> address;
  if (!empty_window(uri)) {
    auto parsed = url::parse(uri);
    if (!parsed || !allow_page(*parsed)) return nullptr;
    address = *parsed;
  }
  // A window the user chose in a link's menu opens beside its page, as a link opened into a tab;
  // one the page's script asked for goes at the end of the strip.
  bool from_menu = opener.input().chose(shell::MenuChoice::Act::new_window, uri, kMenuChoiceWindow);
  if (!allow_popup(app, id, opener, uri) || !app.listening(kChromeLabel, "browser:popup")) return nullptr;
  TabId popup = next_popup_tab++;
  shell::ChildSpec spec;
  spec.label = page_label(popup);
  spec.init_script = std::string(context_menu_script());
  spec.frame_script = page_frame_script();
  spec.hooks = popup_hooks(app, popup);
  std::string error;
  shell::ViewRef view = app.add_popup(opener.shared_from_this(), std::move(spec), error);
  if (view) announce(app, popup, id, address, from_menu);
  return view;
}

}  // namespace varnelle
