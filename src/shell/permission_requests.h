// A page's request to use the location, a camera, a microphone or notifications, held
// until it is answered. GUI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "shell/gobject_ptr.h"

typedef struct _WebKitPermissionRequest WebKitPermissionRequest;

namespace shell {

// `downloads` is the browser's own question, not the engine's: a page that starts more than
// one download from one act of the user.
enum class PermissionKind { location, notifications, camera, microphone, camera_and_microphone, downloads };

// The kinds the shell hands to a hook; every other request keeps the engine's own answer.
std::optional<PermissionKind> permission_kind(WebKitPermissionRequest* request);

class PermissionRequest {
 public:
  PermissionRequest(std::uint32_t id, PermissionKind kind, std::string address, GObjectPtr<WebKitPermissionRequest> engine)
      : id_(id), kind_(kind), address_(std::move(address)), engine_(std::move(engine)) {}
  // A question of the browser's own: `settle` hears the first answer. One let go unanswered
  // hears nothing.
  PermissionRequest(std::uint32_t id, PermissionKind kind, std::string address, std::function<void(bool)> settle)
      : id_(id), kind_(kind), address_(std::move(address)), settle_(std::move(settle)) {}

  // Unique among the requests of one web view.
  std::uint32_t id() const { return id_; }
  PermissionKind kind() const { return kind_; }
  // The address of the document the view had committed when the request came.
  const std::string& address() const { return address_; }

  // The first answer counts. A request let go unanswered is denied by the engine.
  void allow();
  void deny();

 private:
  std::uint32_t id_;
  PermissionKind kind_;
  std::string address_;
  GObjectPtr<WebKitPermissionRequest> engine_;
  std::function<void(bool)> settle_;
};

// The requests of one web view that wait for an answer, oldest first.
class PendingPermissions {
 public:
  std::deque<PermissionRequest>& requests() { return requests_; }
  std::uint32_t next_id() { return ++last_id_; }
  // A committed load or a closed view ends the document that asked.
  void deny_all();

 private:
  std::deque<PermissionRequest> requests_;
  std::uint32_t last_id_ = 0;
};

}  // namespace shell
