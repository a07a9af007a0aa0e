// Varnelle: start reading here. Start-up only; docs/ARCHITECTURE.md maps the rest.
#include <cstdio>

#include "app/command_line.h"
#include "app/config.h"
#include "app/startup.h"
#include "shell/allocator_setup.h"

int main(int argc, char** argv) {
  // The engine's processes hand GLib's small blocks to malloc too: started from this one, they
  // take its environment, which GLib reads as it sets up.
  g_setenv("G_SLICE", "always-malloc", FALSE);
  auto line = varnelle::parse_command_line(argc, argv);
  switch (line.action) {
    case varnelle::CommandLine::Action::help:
      std::fputs(varnelle::usage_text().c_str(), stdout);
      return 0;
    case varnelle::CommandLine::Action::version: {
      auto config = varnelle::app_config();
      std::printf("%s %s\n", config.product_name.c_str(), config.version.c_str());
      return 0;
    }
    case varnelle::CommandLine::Action::usage_error:
      std::fprintf(stderr, "varnelle: unknown option %s\n%s", line.bad_option.c_str(), varnelle::usage_text().c_str());
      return 2;
    case varnelle::CommandLine::Action::run:
      break;
  }
  auto app = varnelle::app_builder(std::move(line.addresses)).build();
  if (!app) {
    std::fprintf(stderr, "could not run Varnelle: %s\n", app.error().c_str());
    return 101;
  }
  return app.value()->run();
}
