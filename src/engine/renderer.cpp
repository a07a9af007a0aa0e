#include "engine/renderer.h"

#include <glib.h>

#include <filesystem>
#include <system_error>

namespace shell {
namespace {

constexpr const char* kDisableDmabuf = "WEBKIT_DISABLE_DMABUF_RENDERER";
constexpr const char* kGdkGl = "GDK_GL";

bool has_render_node() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
    if (entry.path().filename().string().starts_with("renderD")) return true;
  return false;
}

}  // namespace

void choose_renderer() {
  if (g_getenv(kDisableDmabuf) || has_render_node()) return;
  // On a software GL driver that renderer costs start-up its EGL display, and every page
  // view once shown keeps some 60 MiB of buffers; the engine then paints on the CPU instead.
  g_setenv(kDisableDmabuf, "1", FALSE);
  // Nothing in this process draws with GL then: without it, GTK does not load the GL driver
  // to choose its visuals when it opens the display (some 80 ms of gtk_init on software GL).
  g_setenv(kGdkGl, "disable", FALSE);
}

}  // namespace shell
