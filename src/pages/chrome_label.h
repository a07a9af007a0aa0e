// The label of the chrome's own web view: the window's view that shows the chrome document,
// the only caller the commands accept and the only view the events go to. Written once, so
// that no event can go to a view of another name.
#pragma once

namespace varnelle {

inline constexpr const char* kChromeLabel = "shell";

}  // namespace varnelle
