/*
 * Sorts the engine's permission requests into the kinds the shell asks about and delivers one
 * answer to each. A request is built with either an engine object or a settle callback; allow and
 * deny answer and drop the one present, so later calls do nothing. deny_all refuses whatever is
 * still queued.
 */
#include "shell/permission_requests.h"

#include <webkit2/webkit2.h>

#include <utility>

namespace shell {

std::optional<PermissionKind> permission_kind(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::location;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::notifications;
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return std::nullopt;
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  // Sharing the screen is not among the questions the browser asks.
  if (webkit_user_media_permission_is_for_display_device(media)) return std::nullopt;
  bool audio = webkit_user_media_permission_is_for_audio_device(media);
  bool video = webkit_user_media_permission_is_for_video_device(media);
  if (audio && video) return PermissionKind::camera_and_microphone;
  if (video) return PermissionKind::camera;
  if (audio) return PermissionKind::microphone;
  return std::nullopt;
}

void PermissionRequest::allow() {
  if (engine_) webkit_permission_request_allow(engine_.get());
  engine_.reset();
  if (auto settle = std::exchange(settle_, nullptr)) settle(true);
}

void PermissionRequest::deny() {
  if (engine_) webkit_permission_request_deny(engine_.get());
  engine_.reset();
  if (auto settle = std::exchange(settle_, nullptr)) settle(false);
}

void PendingPermissions::deny_all() {
  // The queue is emptied before any answer goes out, so a callback that reaches it cannot disturb
  // this loop.
  auto ended = std::move(requests_);
  requests_.clear();
  for (auto& request : ended) request.deny();
}

}  // namespace shell
