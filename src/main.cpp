// Varnelle: start reading here. Start-up only; docs/ARCHITECTURE.md maps the rest.
#include <malloc.h>

#include <cstdio>

#include "app/command_line.h"
#include "app/config.h"
#include "app/startup.h"

int main(int argc, char** argv) {
  // Window-sized buffers (the chrome's picture, snapshots, the views' backing stores) come and
  // go. glibc raises its mapping threshold to the size of each such buffer freed, so the next
  // ones would come from the heap and leave holes there that stay resident; a fixed threshold
  // keeps every large buffer mapped of its own and returned when freed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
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
