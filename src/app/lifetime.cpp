#include "app/lifetime.h"

#include "pages/chrome_label.h"
#include "pages/shortcuts.h"

namespace varnelle {

void reset_pages(shell::App& app, shell::WebView& view, shell::LoadPhase phase) {
  if (view.label() != kChromeLabel || phase != shell::LoadPhase::started) return;
  for (const auto& [label, page] : app.views()) {
    if (label.size() < 5 || !label.starts_with("page-")) continue;
    auto closed = app.close(page);
    (void)closed;  // a view that cannot be closed stays; the others still go
  }
}

// The identifiers and their native steps are the page views' key relay's: one table for both.
void relay_shortcut(shell::App& app, const std::string& item_id) { relay_shortcut_id(app, item_id); }

}  // namespace varnelle
