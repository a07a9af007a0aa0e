// Failed main-frame loads and ended engine processes of child views. The engine would
// commit an error document of its own under the failing address, which reads as a load;
// instead each failure goes to the view's `failed` hook and the view keeps what it showed.
#pragma once

#include <glib.h>

#include <functional>
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace shell {

// Why a child view's main-frame load failed, or why the view lost its page.
enum class FailureCause {
  lookup,             // the server's name could not be resolved
  refused,            // the server refused the connection
  port_blocked,       // the engine does not connect to that port
  reset,              // the connection broke before the page arrived
  timeout,            // the connection or the answer took too long
  unreachable,        // no route to the host or the network
  certificate,        // the server's certificate could not be verified
  secure_connection,  // any other failure to make a secure connection
  process_ended,      // the view's engine process ended (crash, kill, out of memory)
  other,
};

struct LoadFailure {
  std::string uri;  // the address that failed, as the engine gives it; "" when it has none
  FailureCause cause = FailureCause::other;
};

using FailureReport = std::function<void(const LoadFailure&)>;

// The cause of a failed load, or nullopt when the load did not fail: the user stopped it,
// another navigation replaced it, or it turned into a download or a media load.
std::optional<FailureCause> failure_cause(const GError* error);

// Sends the view's failed loads and the end of its engine process to `report`.
void watch_failures(WebKitWebView* native, FailureReport report);

}  // namespace shell
