#include "pages/page_watch.h"

#include <webkit2/webkit2.h>

#include "pages/chrome_events.h"
#include "pages/hooks.h"

namespace varnelle {
namespace {

using Clock = shell::UserInput::Clock;

// What is kept of one page view, on its native view, for as long as that lives.
struct Watch {
  Clock::time_point print_gesture{};  // the press or key that opened the last print dialog
  std::optional<Clock::time_point> print_noticed;  // ... and the one the last refusal was told for
  Clock::time_point popup_gesture{};  // the press or key that opened the last pop-up
  Clock::time_point popup_burst{};    // the press or key the refused count belongs to
  int popups_refused = 0;
  guint popup_notice = 0;
  Clock::time_point menu_press{};   // the secondary press that brought up the last page menu
  Clock::time_point load_gesture{};  // the press or key that started the last page navigation
  std::optional<bool> own_load;  // the program navigates the view next: whether for the user
  bool loaded_before = false;
  bool load_by_user = false;  // the load under way was started by the user
  std::optional<std::string> held;  // until the next load, the state reads as idle at this address
  bool held_while_loading = false;  // ... or only while the engine still reports a load
  std::string shown;  // the address of the document the view shows
  guint title_timer = 0;
  bool title_pending = false;

  ~Watch() { stop_timers(); }
  void stop_timers() {
    if (popup_notice) g_source_remove(popup_notice);
    if (title_timer) g_source_remove(title_timer);
    popup_notice = title_timer = 0;
  }
};

constexpr const char* kWatchKey = "varnelle-page-watch";

Watch& watch_of(WebKitWebView* native) {
  auto* watch = static_cast<Watch*>(g_object_get_data(G_OBJECT(native), kWatchKey));
  if (!watch) {
    watch = new Watch;
    g_object_set_data_full(G_OBJECT(native), kWatchKey, watch, [](gpointer data) { delete static_cast<Watch*>(data); });
    // A closed view sends nothing more, also when something keeps its object a while.
    g_signal_connect(native, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer watch) {
                       static_cast<Watch*>(watch)->stop_timers();
                     }), watch);
  }
  return *watch;
}

// The user's press or key in the view within the window, not yet used by `used`.
bool fresh_gesture(const shell::WebView& view, const Clock::time_point& used) {
  return view.input().gesture_within(kUserActWindow) && view.input().last_gesture != used;
}

std::string host_of(const std::string& address) {
  auto parsed = url::parse(address);
  return parsed ? parsed->hostname() : std::string();
}

std::string shown_address(WebKitWebView* native, const Watch& watch) {
  if (!watch.shown.empty()) return watch.shown;
  const char* uri = webkit_web_view_get_uri(native);
  return uri ? uri : "";
}

void send_notice(shell::App& app, TabId id, const char* what, const std::string& host, std::optional<int> count) {
  nlohmann::ordered_json payload;
  payload["id"] = id;
  payload["what"] = what;
  payload["host"] = host.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(host);
  payload["count"] = count ? nlohmann::ordered_json(*count) : nlohmann::ordered_json(nullptr);
  tell_chrome(app, "browser:blocked", payload);
}

void schedule_popup_notice(shell::App& app, TabId id, WebKitWebView* native, Watch& watch) {
  if (watch.popup_notice) return;
  watch.popup_notice = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(kPopupNoticeDelay.count()),
      +[](gpointer data) -> gboolean {
        // The source goes with the watch, so while it runs both are there.
        const auto* key = static_cast<ViewKey*>(data);
        Watch& watch = watch_of(key->native);
        watch.popup_notice = 0;
        if (key->view())
          send_notice(*key->app, key->id, "pop-ups", host_of(shown_address(key->native, watch)), watch.popups_refused);
        return G_SOURCE_REMOVE;
      },
      new ViewKey{&app, id, native}, [](gpointer data) { delete static_cast<ViewKey*>(data); });
}

void send_title(shell::App& app, TabId id, WebKitWebView* native) {
  const char* title = webkit_web_view_get_title(native);
  emit_page(app, {.id = id, .title = std::string(title ? title : "")});
}

}  // namespace

bool allow_print(shell::App& app, TabId id, shell::WebView& view) {
  Watch& watch = watch_of(view.native());
  if (fresh_gesture(view, watch.print_gesture) && !view.printing()) {
    watch.print_gesture = view.input().last_gesture;
    return true;
  }
  if (watch.print_noticed != view.input().last_gesture) {
    watch.print_noticed = view.input().last_gesture;
    send_notice(app, id, "printing", host_of(shown_address(view.native(), watch)), std::nullopt);
  }
  return false;
}

bool allow_popup(shell::App& app, TabId id, shell::WebView& view, const std::string& uri) {
  Watch& watch = watch_of(view.native());
  bool chosen = view.input().take_menu_choice(shell::MenuChoice::Act::new_window, uri, kMenuChoiceWindow);
  if (chosen || fresh_gesture(view, watch.popup_gesture)) {
    // The press that opened the menu has had its window too.
    watch.popup_gesture = view.input().last_gesture;
    return !refuse_another_page(app, id);
  }
  if (watch.popup_burst != view.input().last_gesture) {
    watch.popup_burst = view.input().last_gesture;
    watch.popups_refused = 0;
  }
  ++watch.popups_refused;
  schedule_popup_notice(app, id, view.native(), watch);
  return false;
}

bool allow_page_menu(shell::WebView& view) {
  Watch& watch = watch_of(view.native());
  const shell::UserInput& input = view.input();
  if (!input.secondary_press_within(kUserActWindow) || input.last_secondary_press == watch.menu_press) return false;
  watch.menu_press = input.last_secondary_press;
  return true;
}

bool refuse_another_page(shell::App& app, TabId id) {
  std::size_t limit = app.config().max_child_views;
  if (limit == 0) return false;
  std::size_t pages = 0;
  for (const auto& [label, view] : app.views()) pages += label.starts_with("page-") ? 1 : 0;
  if (pages < limit) return false;
  send_notice(app, id, "pages", "", static_cast<int>(limit));
  return true;
}

void expect_own_load(WebKitWebView* native, bool by_user) { watch_of(native).own_load = by_user; }

bool note_load(shell::WebView& view, const std::string& uri, shell::LoadMoment moment, bool first_by_user) {
  Watch& watch = watch_of(view.native());
  if (moment == shell::LoadMoment::started) {
    if (!watch.loaded_before && !watch.own_load) watch.own_load = first_by_user;
    bool gesture = !watch.own_load && fresh_gesture(view, watch.load_gesture);
    watch.load_by_user = watch.own_load.value_or(gesture);
    if (gesture) watch.load_gesture = view.input().last_gesture;
    watch.loaded_before = true;
    watch.own_load.reset();
    watch.held.reset();
    watch.held_while_loading = false;
  } else if (moment == shell::LoadMoment::committed) {
    watch.shown = uri;
  }
  return watch.load_by_user;
}

bool load_started_by_user(WebKitWebView* native) { return watch_of(native).load_by_user; }

std::string note_stayed(shell::WebView& view) {
  Watch& watch = watch_of(view.native());
  watch.own_load.reset();  // the refused load never starts
  watch.held = shown_address(view.native(), watch);
  return *watch.held;
}

std::string shown_address(WebKitWebView* native) { return shown_address(native, watch_of(native)); }

std::string note_load_became_file(shell::WebView& view) {
  Watch& watch = watch_of(view.native());
  // Only a committed document counts: the engine names the file's address until it lets go.
  watch.held = watch.shown;
  watch.held_while_loading = true;
  return watch.shown;
}

std::optional<std::string> held_address(WebKitWebView* native) {
  auto* watch = static_cast<Watch*>(g_object_get_data(G_OBJECT(native), kWatchKey));
  if (!watch || !watch->held) return std::nullopt;
  // Once the engine lets go of a load that became a file, its own state is right again, the
  // page's later in-page navigations included.
  if (watch->held_while_loading && !webkit_web_view_is_loading(native)) watch->held.reset();
  return watch->held;
}

void note_title(shell::App& app, TabId id, shell::WebView& view) {
  Watch& watch = watch_of(view.native());
  if (watch.title_timer) {
    watch.title_pending = true;
    return;
  }
  // A document that starts has no title until its own is read, a moment later: the empty one
  // waits for the interval, so that the tab does not flicker to its host name between the two.
  const char* title = webkit_web_view_get_title(view.native());
  if (title && *title) send_title(app, id, view.native());
  else watch.title_pending = true;
  // Further changes within the interval go out together at its end, and the next interval starts.
  watch.title_timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(kTitleInterval.count()),
      +[](gpointer data) -> gboolean {
        const auto* key = static_cast<ViewKey*>(data);
        Watch& watch = watch_of(key->native);
        if (!watch.title_pending || !key->view()) {
          watch.title_timer = 0;
          return G_SOURCE_REMOVE;
        }
        watch.title_pending = false;
        send_title(*key->app, key->id, key->native);
        return G_SOURCE_CONTINUE;
      },
      new ViewKey{&app, id, view.native()}, [](gpointer data) { delete static_cast<ViewKey*>(data); });
}

}  // namespace varnelle
