// The program with its web processes outside the engine's sandbox, for the start-up bench's
// comparison only; never installed.
#include <cstdio>

#include "app/startup.h"

int main() {
  shell::Builder builder = varnelle::app_builder();
  builder.config().sandbox_web_processes = false;
  auto app = builder.build();
  if (!app) {
    std::fprintf(stderr, "could not run Varnelle: %s\n", app.error().c_str());
    return 101;
  }
  return app.value()->run();
}
