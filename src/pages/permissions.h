// A page's requests for the location, camera, microphone or notifications: asked in the
// chrome's information bar one question at a time per tab, and remembered for the page's
// origin until the program ends. GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pages/page_view.h"

namespace varnelle {

inline constexpr const char* kPermissionEnded = "That page no longer asks for this permission.";

// The payload of "browser:permission": tab, request, kind and the asking page's host.
struct PermissionQuestion {
  TabId id = 0;
  std::uint32_t request = 0;
  shell::PermissionKind kind = shell::PermissionKind::location;
  std::string host;
};

std::string_view permission_kind_name(shell::PermissionKind kind);
std::string permission_event_json(const PermissionQuestion& question);

// The page views' permission hook, bound to a tab id.
void permission_hook(shell::App& app, TabId id, shell::WebView& view, shell::PermissionRequest request);

// The user's answer to the question the tab's bar shows.
Answer answer_permission(shell::App& app, TabId id, std::uint32_t request, bool allow);

// How the pointer rests, for the bar's rule that nothing moves under a pressed or just-used
// pointer: {"held": whether a pointer button is down now, anywhere on the display;
// "idle": milliseconds since the last press or release in the tab's page view or in
// `chrome`, the window's own view; null when there was none}.
Answer pointer_state(shell::App& app, TabId id, const shell::WebView& chrome);

// The script every frame of a page view runs in a world of its own: an iframe's `allow`
// attribute cannot give a frame of another origin the camera, microphone or location.
std::string_view delegation_guard_script();

}  // namespace varnelle
