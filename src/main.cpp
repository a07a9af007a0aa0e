// Varnelle: start reading here. Start-up only; docs/ARCHITECTURE.md maps the rest.
#include <cstdio>

#include "app/command_frame.h"
#include "app/config.h"
#include "app/lifetime.h"
#include "shell/app.h"

int main() {
  shell::Builder builder(varnelle::app_config());
  builder.on_page_load(varnelle::reset_pages)
      .on_menu_activated(varnelle::relay_shortcut)
      .command_handler(varnelle::dispatch_command);
  auto app = builder.build();
  if (!app) {
    std::fprintf(stderr, "could not run Varnelle: %s\n", app.error().c_str());
    return 101;
  }
  return app.value()->run();
}
