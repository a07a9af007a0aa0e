#include "pages_support.h"

#include <algorithm>

namespace pages_testing {

cairo_surface_t* snapshot(Harness& h, WebKitWebView* view) {
  struct Shot {
    bool done = false;
    cairo_surface_t* surface = nullptr;
  } shot;
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* shot = static_cast<Shot*>(data);
        shot->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        shot->done = true;
      },
      &shot);
  // The callback points at `shot`: wait for it whatever happens.
  if (!h.wait_until([&] { return shot.done; }, 10s)) h.wait_until([&] { return shot.done; }, 60s);
  return shot.surface;
}

unsigned pixel(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  auto argb = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
  return argb & 0xffffff;
}

namespace {

bool xdotool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = "xdotool";
  argv.push_back(program.data());
  std::vector<std::string> copy = args;
  for (auto& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  gint status = -1;
  GError* error = nullptr;
  gboolean ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                              &status, &error);
  if (error) {
    ADD_FAILURE() << "xdotool: " << error->message;
    g_error_free(error);
  }
  return ran && status == 0;
}

}  // namespace

bool move_in_window(Harness& h, int x, int y) {
  gdk_window_raise(gtk_widget_get_window(h.window()));
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(gtk_widget_get_window(h.window()), &origin_x, &origin_y);
  return xdotool({"mousemove", std::to_string(origin_x + x - 1), std::to_string(origin_y + y)}) &&
         xdotool({"mousemove", std::to_string(origin_x + x), std::to_string(origin_y + y)});
}

bool click(int button) { return xdotool({"click", std::to_string(button)}); }

PolicyWatch::PolicyWatch(WebKitWebView* view) : view_(view) {
  signal_ = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
  hook_ = g_signal_add_emission_hook(signal_, 0, on_emission, this, nullptr);
}

PolicyWatch::~PolicyWatch() { g_signal_remove_emission_hook(signal_, hook_); }

bool PolicyWatch::saw(const std::string& uri) const { return std::find(uris.begin(), uris.end(), uri) != uris.end(); }

gboolean PolicyWatch::on_emission(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
  auto* self = static_cast<PolicyWatch*>(data);
  if (g_value_get_object(&values[0]) != self->view_) return TRUE;
  auto type = static_cast<WebKitPolicyDecisionType>(g_value_get_enum(&values[2]));
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return TRUE;
  auto* decision = WEBKIT_NAVIGATION_POLICY_DECISION(g_value_get_object(&values[1]));
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  self->uris.push_back(uri ? uri : "");
  return TRUE;
}

Json page_events(Harness& h, int id) {
  return h.eval("return (window.__events || []).filter(e => e.name === 'browser:page' && e.payload.id === " +
                std::to_string(id) + ").map(e => e.payload);");
}

}  // namespace pages_testing
