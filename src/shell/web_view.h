// A web view known to the shell by its label. The handle may be held on any thread; the
// engine's object behind it is touched only on the GUI thread.
#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loads/load_failure.h"
#include "shell/gui_queue.h"
#include "shell/permission_requests.h"
#include "shell/result.h"

typedef struct _WebKitWebView WebKitWebView;

namespace shell {

class WebView;
using ViewRef = std::shared_ptr<WebView>;

enum class LoadMoment { started, committed, finished };

// A key press as the window delivers it to a child view, before the page sees it.
struct KeyPress {
  unsigned keyval = 0;  // GDK key value, e.g. GDK_KEY_t
  bool ctrl = false, shift = false, alt = false;
};

// A choice the user made in the engine's own context menu of a child view. The engine carries
// it out a moment later, after no press or key that the view saw: the menu had them.
struct MenuChoice {
  enum class Act {
    open,        // the link, in the view itself
    new_window,  // the link, image or media in a new window
    download,    // the link, image or media saved as a file
  };
  Act act = Act::open;
  std::string uri;  // what the menu was opened on, as the engine's hit test gave it
  std::chrono::steady_clock::time_point at{};
};

// User input seen natively on a child view's widget: a page cannot fake it.
struct UserInput {
  using Clock = std::chrono::steady_clock;
  Clock::time_point last_gesture{};          // any button press or key press
  Clock::time_point last_secondary_press{};  // a secondary-button press
  Clock::time_point last_press{};            // any button press
  Clock::time_point last_release{};          // any button release
  unsigned last_press_button = 0;            // ... its button (1 primary, 2 middle, 3 secondary)
  unsigned last_press_state = 0;             // ... and the modifiers held (GdkModifierType)
  // What can put text into a field: a key that the page is given, a middle-button press (the
  // selection's paste), a drop, a paste chosen in the engine's menu.
  Clock::time_point last_text_act{};
  std::optional<MenuChoice> menu_choice;     // the latest, until something takes it

  // Whether the user pressed a key or a button in the view within `window`.
  bool gesture_within(Clock::duration window) const { return recent(last_gesture, window); }
  bool secondary_press_within(Clock::duration window) const { return recent(last_secondary_press, window); }
  bool press_within(Clock::duration window) const { return recent(last_press, window); }
  bool text_act_within(Clock::duration window) const { return recent(last_text_act, window); }

  // Whether the latest menu choice, made within `window`, asked for `act` on `uri`; it then
  // answers no other request.
  bool take_menu_choice(MenuChoice::Act act, const std::string& uri, Clock::duration window) {
    if (!chose(act, uri, window)) return false;
    menu_choice.reset();
    return true;
  }
  // The same, leaving the choice in place.
  bool chose(MenuChoice::Act act, const std::string& uri, Clock::duration window) const {
    return menu_choice && menu_choice->act == act && menu_choice->uri == uri && recent(menu_choice->at, window);
  }

 private:
  static bool recent(Clock::time_point moment, Clock::duration window) {
    return moment != Clock::time_point{} && Clock::now() - moment <= window;
  }
};

// The user's input as it stood when a navigation of the view started, so that a response that
// arrives later can still be told to answer the user's own click.
struct NavigationStart {
  UserInput input;
  UserInput::Clock::time_point at{};
  // When the user chose the navigation's link in the view's menu ("Open Link"), if they did.
  std::optional<UserInput::Clock::time_point> chosen_at;
  // The engine made the navigation while the page handled a press or key of the user: its own
  // word, which does not depend on how long the page's process took to ask.
  bool engine_gesture = false;

  // Whether the navigation started within `window` of a press or key in the view, or of the
  // user's choice of its link in the view's menu.
  bool followed_gesture(UserInput::Clock::duration window) const {
    return within(input.last_gesture, window) || (chosen_at && within(*chosen_at, window));
  }
  // Whether the engine marked the navigation as the user's, and a press or key in the view came
  // within `window` before it.
  bool marked_by_engine(UserInput::Clock::duration window) const {
    return engine_gesture && within(input.last_gesture, window);
  }

 private:
  bool within(UserInput::Clock::time_point moment, UserInput::Clock::duration window) const {
    return moment != UserInput::Clock::time_point{} && at - moment <= window;
  }
};

// Something the engine would save as a file instead of showing it.
struct DownloadOffer {
  std::string uri;
  // The navigation of the view that led to the file: the one it answers (a link to an
  // attachment), or the one the engine asked about before it saved a link by its download
  // attribute; unset when there was none.
  std::optional<NavigationStart> navigation;
  // The response is the main frame's own document (not a frame's, not a resource's).
  bool main_resource = false;
};

// What the engine's context menu of a child view was opened on.
struct MenuTarget {
  std::string link;       // the link's address, as the engine's hit test gave it, or empty
  std::string image;      // the image's address, or empty
  std::string selection;  // the text the user had selected, as the page's frame held it, or empty
};

// An item the page host puts into the engine's context menu. `chosen` runs only from the
// menu, that is from the user's click or key in it; no page can reach it.
struct MenuExtra {
  enum class Place {
    first,    // before the engine's items, in the order given
    last,     // after them, below a separator
    instead,  // in the place of the engine's item with the stock action `replaces`, if shown
  };
  std::string label;  // with a mnemonic ("Open Link in New _Tab"); a literal "_" is written "__"
  std::function<void()> chosen;
  Place place = Place::first;
  int replaces = 0;  // a WebKitContextMenuAction, for Place::instead
};

// A link followed with a mouse button, as the engine describes the navigation (the page's own
// click events included).
struct LinkClick {
  std::string uri;
  unsigned button = 0;  // 1 primary, 2 middle, 3 secondary
  bool ctrl = false, shift = false;
};

// The message that a child view's frame scripts post, from their own script world, when the
// link under the pointer changed while the pointer rested: the link's address, or "" for none.
// The engine reports the link under the pointer only when the pointer moves.
inline constexpr const char* kHoverMessage = "varnelleHover";

// The message by which a child view's frame scripts, from their own script world, tell what
// the user typed into their document: "<frame> typed" or "<frame> clear", where <frame> is a
// name each document's script made up for itself.
inline constexpr const char* kTypedMessage = "varnelleTyped";

// What becomes of a download the engine offers: it starts, it is refused, or it waits for the
// user's word (Downloads::release_waiting), written nowhere meanwhile. A response waits as its
// address, asked for again if the user allows it; a download the engine started outright (a
// link's download attribute, often to an address the page made) waits before its destination.
enum class DownloadVerdict { start, refuse, wait };

// Hooks of a child web view, called on the GUI thread with the address as the engine gives it.
struct ChildHooks {
  // The engine does not say which frame a navigation is for: this judges every frame's.
  std::function<bool(const std::string& uri)> navigation;  // allow the navigation?
  // May the main frame keep this document at its top? Asked once the server has answered
  // and again when a document commits without an answer (about: documents).
  std::function<bool(const std::string& uri)> document;
  // A server redirect of the main frame's document: its Location as the server wrote it and
  // the address that sent it. The engine drops a user name and password from the address it
  // goes on to, so they are seen only here; false refuses the redirected document.
  std::function<bool(const std::string& location, const std::string& from)> redirect;
  // A new window for a link (a target of its own): the engine gets none either way.
  std::function<void(const std::string& uri)> new_window;
  // A script of the page opens a window (window.open): the view made for it by App::add_popup,
  // which the engine then loads, or null to refuse it (the script gets no window). `uri` is ""
  // for an empty window. Without the hook a script's window goes to `new_window`.
  std::function<ViewRef(WebView& opener, const std::string& uri)> popup;
  // The page closes its own window (window.close()); without the hook the view stays.
  std::function<void(WebView&)> close;
  // A link followed with the mouse, asked before `navigation` and `new_window`: true takes it
  // from the view, which neither navigates nor opens a window for it.
  std::function<bool(WebView&, const LinkClick&)> link;
  // A frame script's report of the text typed into its document (see kTypedMessage).
  std::function<void(WebView&, const std::string& report)> typed;
  // The pointer moved onto a link (its address as the engine resolved it) or off every link ("").
  std::function<void(WebView&, const std::string& link_uri)> hover;
  std::function<void(WebView&, const std::string& uri, LoadMoment)> load;
  std::function<void(WebView&, const std::string& title)> title;
  // The view's back and forward list changed: an entry came or went, or another became current.
  std::function<void(WebView&)> history;
  // A main-frame load failed, or the engine process ended; the engine shows no page of its own.
  std::function<void(WebView&, const LoadFailure&)> failed;
  // A key pressed while the view has the keyboard; true takes it from the page.
  std::function<bool(WebView&, const KeyPress&)> key;
  // The page asks to print; true opens the print dialog (the view's one, if it is open). The
  // engine's own dialog is never shown: it holds the whole window until answered.
  std::function<bool(WebView&)> print;
  // The user chose to stay on the page when it asked before being left. The engine goes on
  // reporting the refused load as under way, at its address.
  std::function<void(WebView&)> stayed;
  // A page asks for a permission: the hook answers it now, or keeps it in the view's
  // pending requests to answer later. Without the hook the engine denies it.
  std::function<void(WebView&, PermissionRequest)> permission;
  // A response the engine cannot show (an attachment, a type it has no viewer for), or a link
  // it saves by its download attribute. Without the hook nothing downloads.
  std::function<DownloadVerdict(WebView&, const DownloadOffer&)> download;
  // A response the engine can show, before the view displays it: false refuses it.
  std::function<bool(WebView&, const std::string& uri)> display;
  // The view took the keyboard focus (a click in it, a tab into it, its window activated).
  std::function<void(WebView&)> focus;
  // The page asks for full screen (it had a user gesture); true lets it cover the window.
  std::function<bool(WebView&)> fullscreen;
  // The engine's context menu is about to show: the items the page host adds to it.
  std::function<std::vector<MenuExtra>(WebView&, const MenuTarget&)> menu;
  // What the window shows over the page for a few seconds as its full screen begins.
  std::function<std::string(WebView&)> fullscreen_notice;
};

struct ChildSpec {
  std::string label;
  std::string url;          // first address, loaded as soon as the view exists
  std::string init_script;  // runs in the main frame at document start
  // Runs at document start in every frame, in a script world of its own: the page's
  // scripts can neither see nor change it, and it sees the same document.
  std::string frame_script;
  double x = 0, y = 0, width = 1, height = 1;
  ChildHooks hooks;
  // When set, the view shows this text as plain text at `url` instead of loading it, and
  // runs no script of any kind (`init_script` and `frame_script` are not used).
  std::optional<std::string> plain_text;
  std::string encoding;  // of `plain_text`; empty for UTF-8
  // When set, the view starts with this back and forward list (the engine's serialization of
  // a view's session state) and loads its current entry, which must be `url`. A list that does
  // not decode, or holds an address `keep_entry` refuses, is dropped: `url` loads as without it.
  std::optional<std::string> history;
  std::function<bool(const std::string& uri)> keep_entry;
};

class WebView : public std::enable_shared_from_this<WebView> {
 public:
  WebView(std::string label, std::shared_ptr<GuiQueue> gui);
  const std::string& label() const { return label_; }

  // Queued requests; they answer once queued, not once carried out.
  Result<void> show();
  Result<void> hide();
  Result<void> set_bounds(double x, double y, double width, double height);
  Result<void> load(std::string uri);
  Result<void> reload();
  Result<void> print();  // shows the view's print dialog, the one already open if any
  Result<void> set_zoom(double level);
  Result<void> focus();

  // Runs `step` on the GUI thread against the engine's view and awaits its answer through a
  // one-shot channel. A step discarded without running (the view closed first, or the loop
  // ended) answers kChannelClosed.
  template <class T>
  asio::awaitable<Result<T>> run(std::function<T(WebKitWebView*)> step);

  // The current address, or a failure when the view has none.
  asio::awaitable<Result<std::string>> uri();

  // GUI thread only.
  WebKitWebView* native() const { return native_; }
  bool alive() const { return native_ != nullptr; }
  void attach(WebKitWebView* native) { native_ = native; }
  void detach() { native_ = nullptr; }
  bool printing() const;  // a print dialog of this view is open
  UserInput& input() { return input_; }
  const UserInput& input() const { return input_; }
  PendingPermissions& permissions() { return permissions_; }

 private:
  Result<void> request(std::function<void(WebKitWebView*)> step);

  std::string label_;
  std::shared_ptr<GuiQueue> gui_;
  WebKitWebView* native_ = nullptr;  // GUI thread only
  UserInput input_;                   // GUI thread only
  PendingPermissions permissions_;    // GUI thread only
};

template <class T>
asio::awaitable<Result<T>> WebView::run(std::function<T(WebKitWebView*)> step) {
  std::function<std::optional<T>()> guarded = [self = shared_from_this(), step = std::move(step)]() -> std::optional<T> {
    if (!self->alive()) return std::nullopt;
    return step(self->native());
  };
  auto answer = co_await await_gui<T>(*gui_, std::move(guarded));
  co_return answer;
}

}  // namespace shell
