// The `delete_browsing_data` command: what the engine keeps of the websites visited (cookies
// and website data, cached files) and this session's list of finished downloads. The history
// is the chrome's own; the chrome deletes it itself.
#pragma once

#include "shell/app.h"

namespace varnelle {

inline constexpr char kSiteDataNotDeleted[] = "Wanderpane could not delete cookies and website data";
inline constexpr char kCacheNotDeleted[] = "Wanderpane could not delete cached files";

// The command's runner, on the GUI thread. It answers once the engine has deleted everything
// chosen: null, or the first failure, naming what could not be deleted.
void run_delete_browsing_data(shell::App& app, const shell::Call& call, bool cookies, bool cache, bool downloads);

}  // namespace varnelle
