// What the page host keeps of one page view between its hooks, and the rules that use it:
// what a page may do only right after its user's own input in its view (print, open a pop-up,
// bring up the page menu), which loads the user started, how often titles reach the chrome,
// and the notices of what was refused. GUI thread only, unless said otherwise.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "pages/page_view.h"

typedef struct _WebKitWebView WebKitWebView;

namespace varnelle {

// How recent the user's own press or key must be for a page to act on it.
inline constexpr std::chrono::seconds kUserActWindow{1};
// The engine carries out a choice in its context menu at once: one it never carried out (what
// it would open was refused) is not kept longer than this for a later request.
inline constexpr std::chrono::seconds kMenuChoiceWindow{5};
// Titles of one page reach the chrome at most this often (about one frame).
inline constexpr std::chrono::milliseconds kTitleInterval{16};
// Refused pop-ups are counted for this long before the chrome hears the count: a burst of them
// gives a few notices, a page that never stops at most four a second.
inline constexpr std::chrono::milliseconds kPopupNoticeDelay{250};

// A timer's way back to its page view: the view must still be the one of that tab.
struct ViewKey {
  shell::App* app;
  TabId id;
  WebKitWebView* native;

  shell::ViewRef view() const {
    shell::ViewRef found = app->find(page_label(id));
    return found && found->alive() && found->native() == native ? found : nullptr;
  }
};

inline constexpr const char* kTooManyPages = "Too many pages are open. Close a tab to open another.";

// A window.print() of the page: only right after the user's own input in the view, once per
// press or key, and never while the view's print dialog is open. A refusal tells the chrome,
// once per press or key.
bool allow_print(shell::App& app, TabId id, shell::WebView& view);

// A new window for `uri`: the one the user chose in the view's menu for that address, or one
// per press or key of the user in the view; none once the page views are as many as the
// display allows. Refusals are counted per press or key and the chrome hears the count.
bool allow_popup(shell::App& app, TabId id, shell::WebView& view, const std::string& uri);

// The page's request for the page menu: only for a secondary-button press in the view just
// before, once per press.
bool allow_page_menu(shell::WebView& view);

// Any thread. Whether another page view would pass the display's limit; if so the chrome hears
// of it for tab `id`.
bool refuse_another_page(shell::App& app, TabId id);

// The program is about to navigate the view itself (a load, reload, back or forward); `by_user`
// is false for a load that the user did not ask for now (the tabs of a restored session).
void expect_own_load(WebKitWebView* native, bool by_user = true);

// A load of the view, at each of its moments. Answers whether the user started it (the
// program's own navigation for the user, or a page navigation right after the user's input in
// the view). The view's first load is the program's own; `first_by_user` says whether for the user.
bool note_load(shell::WebView& view, const std::string& uri, shell::LoadMoment moment, bool first_by_user);
// Whether the view's latest main-frame load is one the user started, as note_load answered.
bool load_started_by_user(WebKitWebView* native);

// The user stayed on the page when it asked before being left: answers the address the view
// still shows. Until its next load, the view's state reads as not loading, at that address.
std::string note_stayed(shell::WebView& view);
// The address of the document the view shows (committed), else the view's own.
std::string shown_address(WebKitWebView* native);
// The main frame's load turned out to be a file (saved or refused): answers the address of the
// document the view still shows, "" when it has shown none. While the engine still reports the
// load, the view's state reads as not loading, at that address.
std::string note_load_became_file(shell::WebView& view);
// For a view whose user stayed, or whose load became a file: the address still shown, else nothing.
std::optional<std::string> held_address(WebKitWebView* native);

// A title change: sent to the chrome at once, or with the next send at most kTitleInterval
// later, as the title is by then; an empty title always waits for that. What is sent is the
// document's title at that moment, so a late send never brings back an older one.
void note_title(shell::App& app, TabId id, shell::WebView& view);

}  // namespace varnelle
