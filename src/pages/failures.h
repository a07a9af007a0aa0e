// What the chrome's error page says about a failed load or an ended page.
#pragma once

#include <string>

#include "pages/page_view.h"

namespace varnelle {

// One plain sentence that names the host (and the port where it matters) and the cause.
std::string failure_text(const shell::LoadFailure& failure);

// The failed hook: the chrome hears of the failure as a page event with `error` set.
void failed_hook(shell::App& app, TabId id, const shell::LoadFailure& failure);

}  // namespace varnelle
