// Failed main-frame loads and ended engine processes of child views. The engine would
// commit an error document of its own under the failing address, which reads as a load;
// instead each failure goes to the view's `failed` hook and the view keeps what it showed.
#pragma once

#include <glib.h>

#include <optional>

#include "shell/web_view.h"

namespace shell {

// Data key on a child view's native object: set while its current load has committed.
// A load that failed after committing must not then be reported as finished.
inline constexpr const char* kLoadCommittedKey = "varnelle-load-committed";

// The cause of a failed load, or nullopt when the load did not fail: the user stopped it,
// another navigation replaced it, or it turned into a download or a media load.
std::optional<FailureCause> failure_cause(const GError* error);

// Sends the view's failed loads and the end of its engine process to `hooks->failed`.
// `hooks` lives as long as the native view.
void watch_failures(WebKitWebView* native, const ChildHooks* hooks, const ViewRef& view);

}  // namespace shell
