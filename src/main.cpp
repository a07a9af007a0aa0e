// Varnelle: start reading here. Start-up only; docs/ARCHITECTURE.md maps the rest.
#include <cstdio>

#include "app/startup.h"

int main() {
  auto app = varnelle::app_builder().build();
  if (!app) {
    std::fprintf(stderr, "could not run Varnelle: %s\n", app.error().c_str());
    return 101;
  }
  return app.value()->run();
}
