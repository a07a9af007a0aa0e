#include "pages/hooks.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "pages/chrome_events.h"
#include "pages/download_policy.h"
#include "pages/failures.h"
#include "pages/page_history.h"
#include "pages/page_menu.h"
#include "pages/links.h"
#include "pages/page_watch.h"
#include "pages/permissions.h"
#include "pages/popups.h"
#include "pages/shortcuts.h"
#include "pages/typed_text.h"

namespace varnelle {
namespace {

// Said over a page that takes the full screen, after its host (with the port, if any).
constexpr const char* kFullscreenNotice = " is now full screen \u2014 press Esc to exit";

std::string fullscreen_notice(shell::WebView& view) {
  auto address = url::parse(view.alive() ? shown_address(view.native()) : "");
  return (address && address->has_host() ? address->host() : std::string("This page")) + kFullscreenNotice;
}

bool navigation_hook(shell::App& app, TabId id, const std::string& uri) {
  auto address = url::parse(uri);
  if (!address) return false;
  if (address->scheme() == "varnelle-menu") {
    // A page that sends the signal by itself would keep the menu open under the pointer.
    shell::ViewRef view = app.find(page_label(id));
    if (view && view->alive() && allow_page_menu(*view)) tell_chrome(app, "browser:context", id);
    return false;
  }
  // The engine asks this of every frame alike; the top is held to allow_page once the
  // server has answered (document_hook) and again when it commits.
  return allow_page(*address) || allow_frame(*address) || saved_only(*address);
}

bool document_hook(const std::string& uri) {
  auto address = url::parse(uri);
  return address && allow_page(*address);
}

// A server may not hand a user name or password on: the engine would drop them silently.
bool redirect_hook(const std::string& location, const std::string& from) {
  auto base = url::parse(from);
  if (!base) return true;
  auto target = url::parse(location, &*base);
  return !target || !target->has_credentials();
}

void new_window_hook(shell::App& app, TabId id, const std::string& uri) {
  auto address = url::parse(uri);
  if (!address || !allow_page(*address)) return;
  shell::ViewRef view = app.find(page_label(id));
  if (view && view->alive() && allow_popup(app, id, *view, uri)) tell_chrome(app, "browser:open", address->href());
}

void load_hook(shell::App& app, TabId id, shell::WebView& view, const std::string& uri, shell::LoadMoment moment,
               bool first_by_user) {
  bool by_user = note_load(view, uri, moment, first_by_user);
  if (moment == shell::LoadMoment::started) return;
  // The finished page's entry has its title now.
  if (moment == shell::LoadMoment::finished) note_history(app, id, view);
  if (moment == shell::LoadMoment::committed) {
    forget_hover(app, id, view);
    forget_typed(app, id, view);
  }
  auto address = url::parse(uri);
  if (!address || !allow_page(*address)) return;
  emit_page(app, {.id = id, .url = address->href(), .loading = moment == shell::LoadMoment::committed, .user = by_user});
}

// The refused load never commits: it ends as one that finished at the page still shown.
void stayed_hook(shell::App& app, TabId id, shell::WebView& view) {
  auto address = url::parse(note_stayed(view));
  if (!address || !allow_page(*address)) return;
  emit_page(app, {.id = id, .url = address->href(), .loading = false, .user = true});
  note_title(app, id, view);
}

// A main-frame load that turns out to be a file, saved or refused, commits nothing: the chrome
// hears that it ended at the document the view still shows, if any.
shell::DownloadVerdict download_hook(shell::App& app, TabId id, shell::WebView& view, const shell::DownloadOffer& offer) {
  shell::DownloadVerdict verdict = judge_download(app, id, view, offer);
  if (!offer.main_resource || !view.alive()) return verdict;
  PageEvent event{.id = id, .loading = false, .download = true};
  auto address = url::parse(note_load_became_file(view));
  if (address && allow_page(*address)) {
    const char* title = webkit_web_view_get_title(view.native());
    event.url = address->href();
    event.title = std::string(title ? title : "");
  }
  emit_page(app, event);
  return verdict;
}

}  // namespace

std::string page_event_json(const PageEvent& event) {
  auto optional = [](const auto& value) -> nlohmann::ordered_json {
    if (value) return *value;
    return nullptr;
  };
  nlohmann::ordered_json payload;
  payload["id"] = event.id;
  payload["url"] = optional(event.url);
  payload["title"] = optional(event.title);
  payload["loading"] = optional(event.loading);
  if (event.error) payload["error"] = *event.error;
  if (event.user) payload["user"] = *event.user;
  if (event.download) payload["download"] = *event.download;
  return json_text(payload);
}

void emit_page(shell::App& app, const PageEvent& event) {
  auto sent = app.emit(kChromeLabel, "browser:page", page_event_json(event));
  (void)sent;  // as every event: one that cannot be sent changes nothing
}

shell::ChildHooks page_hooks(shell::App& app, TabId id, bool first_by_user) {
  shell::ChildHooks hooks;
  hooks.navigation = [&app, id](const std::string& uri) { return navigation_hook(app, id, uri); };
  hooks.document = document_hook;
  hooks.redirect = redirect_hook;
  hooks.new_window = [&app, id](const std::string& uri) { new_window_hook(app, id, uri); };
  hooks.popup = [&app, id](shell::WebView& opener, const std::string& uri) { return open_popup(app, id, opener, uri); };
  hooks.link = [&app, id](shell::WebView& view, const shell::LinkClick& click) { return open_link(app, id, view, click); };
  hooks.hover = [&app, id](shell::WebView& view, const std::string& link) { note_hover(app, id, view, link); };
  hooks.typed = [&app, id](shell::WebView& view, const std::string& report) { note_typed(app, id, view, report); };
  hooks.load = [&app, id, first_by_user](shell::WebView& view, const std::string& uri, shell::LoadMoment moment) {
    load_hook(app, id, view, uri, moment, first_by_user);
  };
  hooks.title = [&app, id](shell::WebView& view, const std::string&) { note_title(app, id, view); };
  hooks.history = [&app, id](shell::WebView& view) { note_history(app, id, view); };
  hooks.print = [&app, id](shell::WebView& view) { return allow_print(app, id, view); };
  hooks.stayed = [&app, id](shell::WebView& view) { stayed_hook(app, id, view); };
  hooks.permission = [&app, id](shell::WebView& view, shell::PermissionRequest request) {
    permission_hook(app, id, view, std::move(request));
  };
  hooks.download = [&app, id](shell::WebView& view, const shell::DownloadOffer& offer) {
    return download_hook(app, id, view, offer);
  };
  hooks.display = [](shell::WebView&, const std::string& uri) { return display_response(uri); };
  hooks.failed = [&app, id](shell::WebView&, const shell::LoadFailure& failure) { failed_hook(app, id, failure); };
  hooks.key = [&app](shell::WebView& view, const shell::KeyPress& key) { return relay_key(app, view, key); };
  hooks.focus = [&app, id](shell::WebView&) { tell_chrome(app, "browser:focus", id); };
  // Only the page the user sees, the current tab's, may take the window.
  hooks.fullscreen = [](shell::WebView& view) { return view.alive() && gtk_widget_get_visible(GTK_WIDGET(view.native())); };
  hooks.menu = [&app, id](shell::WebView&, const shell::MenuTarget& target) { return page_menu_items(app, id, target); };
  hooks.fullscreen_notice = [](shell::WebView& view) { return fullscreen_notice(view); };
  return hooks;
}

}  // namespace varnelle
