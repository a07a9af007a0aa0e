#include "pages/permissions.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <map>

#include "pages/chrome_label.h"

namespace varnelle {
namespace {

using shell::PermissionKind;
using shell::PermissionRequest;

// A page that keeps asking while its first question waits gets no further than this.
constexpr std::size_t kMostWaiting = 32;

// The user's answers by origin and device, for the life of the process. A request for the
// camera and the microphone together answers for both.
using Answers = std::map<PermissionKind, bool>;

std::map<std::string, Answers>& remembered() {
  static std::map<std::string, Answers> answers;
  return answers;
}

std::optional<bool> known(const std::string& origin, PermissionKind kind) {
  auto site = remembered().find(origin);
  if (site == remembered().end()) return std::nullopt;
  auto lookup = [&](PermissionKind device) -> std::optional<bool> {
    auto found = site->second.find(device);
    if (found == site->second.end()) return std::nullopt;
    return found->second;
  };
  if (kind != PermissionKind::camera_and_microphone) return lookup(kind);
  auto camera = lookup(PermissionKind::camera);
  auto microphone = lookup(PermissionKind::microphone);
  if (camera == false || microphone == false) return false;
  if (camera && microphone) return true;
  return std::nullopt;
}

void remember(const std::string& origin, PermissionKind kind, bool allow) {
  Answers& answers = remembered()[origin];
  if (kind == PermissionKind::camera_and_microphone) {
    answers[PermissionKind::camera] = allow;
    answers[PermissionKind::microphone] = allow;
  } else {
    answers[kind] = allow;
  }
}

// The page that asks, as the top of its view shows it: the engine does not say which frame
// asked, and frames of other origins cannot ask (see delegation_guard_script).
std::optional<url::Url> asking_page(const PermissionRequest& request) {
  auto address = url::parse(request.address());
  if (!address || !allow_page(*address)) return std::nullopt;
  return *address;
}

void answer(PermissionRequest& request, bool allow) {
  if (allow) request.allow();
  else request.deny();
}

void ask(shell::App& app, TabId id, const PermissionRequest& request) {
  auto page = asking_page(request);
  if (!page) return;
  auto sent = app.emit(kChromeLabel, "browser:permission",
                       permission_event_json({id, request.id(), request.kind(), page->host()}));
  (void)sent;  // unsent, the request waits until the tab closes or loads another page
}

// Answers the waiting requests that the remembered answers now decide, then asks about the
// oldest one left.
void settle(shell::App& app, TabId id, shell::WebView& view) {
  auto& waiting = view.permissions().requests();
  for (auto it = waiting.begin(); it != waiting.end();) {
    auto page = asking_page(*it);
    std::optional<bool> decided = page ? known(page->origin(), it->kind()) : std::optional<bool>(false);
    if (!decided) {
      ++it;
      continue;
    }
    answer(*it, *decided);
    it = waiting.erase(it);
  }
  if (!waiting.empty()) ask(app, id, waiting.front());
}

// Asked of the display server, not read from events: a release that went to a menu or to a
// view since hidden is still seen.
bool pointer_button_held(GtkWidget* widget) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window) return false;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return false;
  GdkModifierType mask{};
  gdk_window_get_device_position(window, pointer, nullptr, nullptr, &mask);
  return (mask & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK)) != 0;
}

}  // namespace

std::string_view permission_kind_name(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::location: return "location";
    case PermissionKind::notifications: return "notifications";
    case PermissionKind::camera: return "camera";
    case PermissionKind::microphone: return "microphone";
    case PermissionKind::camera_and_microphone: return "camera-microphone";
  }
  return "location";
}

std::string permission_event_json(const PermissionQuestion& question) {
  nlohmann::ordered_json payload;
  payload["id"] = question.id;
  payload["request"] = question.request;
  payload["kind"] = permission_kind_name(question.kind);
  payload["host"] = question.host;
  return payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void permission_hook(shell::App& app, TabId id, shell::WebView& view, PermissionRequest request) {
  auto page = asking_page(request);
  if (!page) return request.deny();
  if (auto decided = known(page->origin(), request.kind())) return answer(request, *decided);
  auto& waiting = view.permissions().requests();
  if (waiting.size() >= kMostWaiting) return request.deny();
  bool asking = !waiting.empty();
  waiting.push_back(std::move(request));
  if (!asking) ask(app, id, waiting.front());
}

Answer answer_permission(shell::App& app, TabId id, std::uint32_t request, bool allow) {
  auto page = get_page(app, id);
  if (!page) return shell::Failure{page.error()};
  shell::WebView& view = *page.value();
  if (!view.alive()) return shell::fail(kTabClosed);
  auto& waiting = view.permissions().requests();
  if (waiting.empty() || waiting.front().id() != request) return shell::fail(kPermissionEnded);
  PermissionRequest asked = std::move(waiting.front());
  waiting.pop_front();
  if (auto asker = asking_page(asked)) remember(asker->origin(), asked.kind(), allow);
  answer(asked, allow);
  settle(app, id, view);
  return std::string("null");
}

Answer pointer_state(shell::App& app, TabId id, const shell::WebView& chrome) {
  auto page = get_page(app, id);
  if (!page) return shell::Failure{page.error()};
  shell::WebView& view = *page.value();
  if (!view.alive()) return shell::fail(kTabClosed);
  auto last = std::max({view.input().last_press, view.input().last_release, chrome.input().last_press,
                        chrome.input().last_release});
  nlohmann::ordered_json state;
  state["held"] = pointer_button_held(GTK_WIDGET(view.native()));
  if (last == shell::UserInput::Clock::time_point{}) state["idle"] = nullptr;
  else
    state["idle"] = std::chrono::duration_cast<std::chrono::milliseconds>(shell::UserInput::Clock::now() - last).count();
  return state.dump();
}

std::string_view delegation_guard_script() {
  // The engine lets a frame of another origin use these only when its iframe's `allow`
  // attribute grants them. The attribute is read when the frame asks, and this observer
  // runs before any other task can, so the frame never finds them granted.
  return R"js((() => {
  const withheld = /^\s*(camera|microphone|geolocation|display-capture)/i;
  const strip = (frame) => {
    if (frame.localName !== "iframe") return;
    const value = frame.getAttribute("allow");
    if (value === null) return;
    const kept = value.split(";").filter((item) => !withheld.test(item)).join(";");
    if (kept !== value) frame.setAttribute("allow", kept);
  };
  const sweep = (node) => {
    if (node.nodeType !== Node.ELEMENT_NODE) return;
    strip(node);
    for (const frame of node.querySelectorAll("iframe")) strip(frame);
  };
  new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === "attributes") strip(record.target);
      else record.addedNodes.forEach(sweep);
    }
  }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ["allow"] });
})();)js";
}

}  // namespace varnelle
