// The program with its web processes outside the engine's sandbox, for the start-up bench's
// comparison only; never installed.
#include <cstdio>

#include "app/startup.h"

int main() {
  auto app = varnelle::app_builder().sandbox_web_processes(false).build();
  if (!app) {
    std::fprintf(stderr, "could not run Varnelle: %s\n", app.error().c_str());
    return 101;
  }
  return app.value()->run();
}
