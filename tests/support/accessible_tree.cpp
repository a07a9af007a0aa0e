// Reads every accessible tree on the display's accessibility bus, as a screen reader does, and
// prints one line per object: its depth, role and name. A test runs it beside the program: once
// it has read a page's tree, the engine keeps that page's accessible objects up to date.
#include <atspi/atspi.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kMostDepth = 40;
constexpr int kMostObjects = 20000;

int seen = 0;

void walk(AtspiAccessible* node, int depth) {
  if (!node || depth > kMostDepth || seen >= kMostObjects) return;
  ++seen;
  GError* error = nullptr;
  gchar* role = atspi_accessible_get_role_name(node, &error);
  g_clear_error(&error);
  gchar* name = atspi_accessible_get_name(node, &error);
  g_clear_error(&error);
  std::printf("%d %s \"%s\"\n", depth, role ? role : "?", name ? name : "");
  g_free(role);
  g_free(name);
  gint count = atspi_accessible_get_child_count(node, &error);
  g_clear_error(&error);
  for (gint i = 0; i < count && seen < kMostObjects; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
    g_clear_error(&error);
    walk(child, depth + 1);
    if (child) g_object_unref(child);
  }
}

}  // namespace

int main() {
  if (atspi_init() < 0) return 2;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return 3;
  walk(desktop, 0);
  g_object_unref(desktop);
  std::fflush(stdout);
  return seen > 1 ? 0 : 4;
}
