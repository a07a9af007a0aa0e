// Reads every accessible tree on the display's accessibility bus, as a screen reader does, and
// prints one line per object: its depth, role and name. A test runs it beside the program: once
// it has read a page's tree, the engine keeps that page's accessible objects up to date.
// With --follow it then stays, as a screen reader does, listening to focus and text changes and
// reading the object each one names, until it is ended.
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

// Reads what a screen reader speaks for the object an event names: its role, name and text.
void on_event(AtspiEvent* event, void*) {
  if (!event || !event->source) return;
  GError* error = nullptr;
  gchar* name = atspi_accessible_get_name(event->source, &error);
  g_clear_error(&error);
  gchar* text = nullptr;
  if (AtspiText* readable = atspi_accessible_get_text_iface(event->source)) {
    text = atspi_text_get_text(readable, 0, -1, &error);
    g_clear_error(&error);
    g_object_unref(readable);
  }
  std::printf("event %s \"%s\" \"%s\"\n", event->type, name ? name : "", text ? text : "");
  std::fflush(stdout);
  g_free(name);
  g_free(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (atspi_init() < 0) return 2;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return 3;
  walk(desktop, 0);
  g_object_unref(desktop);
  std::fflush(stdout);
  if (seen <= 1) return 4;
  if (argc > 1 && std::string(argv[1]) == "--follow") {
    AtspiEventListener* listener = atspi_event_listener_new(on_event, nullptr, nullptr);
    for (const char* kind : {"object:state-changed:focused", "object:text-changed", "object:children-changed",
                             "object:text-caret-moved", "focus:"})
      atspi_event_listener_register(listener, kind, nullptr);
    std::printf("following\n");
    std::fflush(stdout);
    atspi_event_main();
  }
  return 0;
}
