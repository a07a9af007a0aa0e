#include "pages/download_policy.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "pages/chrome_events.h"
#include "pages/page_view.h"
#include "pages/page_watch.h"
#include "pages/permissions.h"

namespace varnelle {
namespace {

constexpr const char* kEvent = "browser:download";

const char* state_name(shell::DownloadState state) {
  switch (state) {
    case shell::DownloadState::running: return "running";
    case shell::DownloadState::done: return "done";
    case shell::DownloadState::failed: return "failed";
    case shell::DownloadState::cancelled: return "cancelled";
  }
  return "failed";
}

nlohmann::ordered_json text_or_null(const std::string& text) {
  if (text.empty()) return nullptr;
  return text;
}

using Clock = shell::UserInput::Clock;

// Acts of the user (presses and keys, by when they came) that already had their download are
// kept this many at a time: enough for a slow answer to an older one to come in meanwhile.
constexpr std::size_t kActsKept = 16;

// What one page view's downloads have taken of the user's acts, on its native view.
struct Acts {
  std::deque<Clock::time_point> used;
  bool asking = false;  // the view's question about several downloads is open
  int waiting = 0;      // downloads held for its answer
};

Acts& acts_of(WebKitWebView* native) {
  constexpr const char* kKey = "varnelle-download-acts";
  auto* acts = static_cast<Acts*>(g_object_get_data(G_OBJECT(native), kKey));
  if (!acts) {
    acts = new Acts;
    g_object_set_data_full(G_OBJECT(native), kKey, acts, [](gpointer data) { delete static_cast<Acts*>(data); });
  }
  return *acts;
}

// The user's act that the download answers: the press, key or menu choice that started its
// navigation, the press or key that the engine says the page handled as it made the navigation,
// or else a press or key in the view just before.
std::optional<Clock::time_point> user_act(const shell::WebView& view, const shell::DownloadOffer& offer) {
  if (offer.navigation && offer.navigation->followed_gesture(kDownloadGestureWindow)) {
    const shell::NavigationStart& start = *offer.navigation;
    bool chosen = start.chosen_at && start.at - *start.chosen_at <= kDownloadGestureWindow;
    return chosen ? *start.chosen_at : start.input.last_gesture;
  }
  // A busy machine can hold the page's process past that second; the engine's mark is not timed.
  if (offer.navigation && offer.navigation->marked_by_engine(kEngineGestureWindow))
    return offer.navigation->input.last_gesture;
  if (view.input().gesture_within(kDownloadGestureWindow)) return view.input().last_gesture;
  return std::nullopt;
}

// Whether the act has had its download already; if not, this one is it.
bool act_used(WebKitWebView* native, Clock::time_point act) {
  auto& used = acts_of(native).used;
  if (std::find(used.begin(), used.end(), act) != used.end()) return true;
  used.push_back(act);
  if (used.size() > kActsKept) used.pop_front();
  return false;
}

// The question's answer releases what waited for it; so does its end without one (the tab
// closed, or another page committed), which starts nothing.
std::function<void(bool)> release_on_answer(shell::App& app, shell::WebView& view) {
  return [&app, weak = std::weak_ptr<shell::WebView>(view.shared_from_this())](bool go) {
    shell::ViewRef view = weak.lock();
    if (!view) return;
    if (view->alive()) {
      Acts& acts = acts_of(view->native());
      acts.asking = false;
      acts.waiting = 0;
    }
    app.downloads().release_waiting(*view, go);
  };
}

// A further download from an act that had one: as the user answered for the page's origin
// before, or held while the tab's bar asks.
shell::DownloadVerdict several_downloads(shell::App& app, TabId id, shell::WebView& view) {
  std::string address = shown_address(view.native());
  auto page = url::parse(address);
  if (!page || !allow_page(*page)) return shell::DownloadVerdict::refuse;
  if (auto answer = remembered_answer(page->origin(), shell::PermissionKind::downloads))
    return *answer ? shell::DownloadVerdict::start : shell::DownloadVerdict::refuse;
  Acts& acts = acts_of(view.native());
  if (!acts.asking) {
    acts.asking = true;
    acts.waiting = 0;
    shell::PermissionRequest question(view.permissions().next_id(), shell::PermissionKind::downloads, address,
                                      release_on_answer(app, view));
    permission_hook(app, id, view, std::move(question));
    // A page that has filled its tab's questions is answered at once, with a refusal.
    if (!acts.asking) return shell::DownloadVerdict::refuse;
  }
  if (acts.waiting >= kMostWaitingDownloads) return shell::DownloadVerdict::refuse;
  ++acts.waiting;
  return shell::DownloadVerdict::wait;
}

// The host of the page the view shows, or else of the download's own address.
std::string host_of(const shell::WebView& view, const std::string& fallback) {
  const char* uri = view.alive() ? webkit_web_view_get_uri(view.native()) : nullptr;
  for (const std::string& text : {std::string(uri ? uri : ""), fallback}) {
    auto address = url::parse(text);
    if (address && address->has_host() && !address->hostname().empty()) return address->hostname();
  }
  return "";
}

}  // namespace

bool saved_only(const url::Url& address) { return address.scheme() == "blob" || address.scheme() == "data"; }

shell::DownloadVerdict judge_download(shell::App& app, TabId id, shell::WebView& view, const shell::DownloadOffer& offer) {
  if (view.input().take_menu_choice(shell::MenuChoice::Act::download, offer.uri, kMenuChoiceWindow))
    return shell::DownloadVerdict::start;
  if (!view.alive()) return shell::DownloadVerdict::refuse;
  if (auto act = user_act(view, offer))
    return act_used(view.native(), *act) ? several_downloads(app, id, view) : shell::DownloadVerdict::start;
  // The user's own load of an address that turns out to be a file.
  if (offer.main_resource && load_started_by_user(view.native())) return shell::DownloadVerdict::start;
  auto sent = app.emit(kChromeLabel, kEvent, blocked_download_json(host_of(view, offer.uri)));
  (void)sent;  // as with every event: a failed send is dropped
  return shell::DownloadVerdict::refuse;
}

bool display_response(const std::string& uri) {
  auto address = url::parse(uri);
  // A frame may show what the page made; the main frame is held to allow_page by its document hook.
  return address && (allow_page(*address) || allow_frame(*address));
}

std::string download_event_json(const shell::DownloadReport& report) {
  nlohmann::ordered_json payload;
  payload["id"] = report.id;
  payload["name"] = report.name;
  payload["state"] = state_name(report.state);
  payload["received"] = report.received;
  payload["total"] = report.total > 0 ? nlohmann::ordered_json(report.total) : nlohmann::ordered_json(nullptr);
  payload["cause"] = text_or_null(report.cause);
  payload["host"] = nullptr;
  return json_text(payload);
}

std::string blocked_download_json(const std::string& host) {
  nlohmann::ordered_json payload;
  payload["id"] = nullptr;
  payload["name"] = nullptr;
  payload["state"] = "blocked";
  payload["received"] = 0;
  payload["total"] = nullptr;
  payload["cause"] = nullptr;
  payload["host"] = text_or_null(host);
  return json_text(payload);
}

void relay_download(shell::App& app, const shell::DownloadReport& report) {
  auto sent = app.emit(kChromeLabel, kEvent, download_event_json(report));
  (void)sent;
}

}  // namespace varnelle
