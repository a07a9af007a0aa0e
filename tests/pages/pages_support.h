// Helpers shared by the page host's tests: fixture pages, page views opened and presented
// the way the chrome does it, engine snapshots, real pointer input and a watch on the
// engine's policy decisions.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "harness.h"

namespace pages_testing {

using testing_support::Harness;
using testing_support::Json;
using testing_support::Response;
using namespace std::chrono_literals;

// Serves `body` as an HTML page at `path`.
inline void serve(Harness& h, const std::string& path, const std::string& title, const std::string& body = "") {
  h.server().route(path, [=](auto&, auto&) { return Response{200, "text/html; charset=utf-8", testing_support::page(title, body)}; });
}

inline std::string label(int id) { return "page-" + std::to_string(id); }

inline std::string engine_uri(Harness& h, int id) {
  WebKitWebView* view = h.native(label(id));
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri ? uri : "";
}

// Waits until the page view exists, has finished loading and shows `uri`.
inline bool wait_loaded(Harness& h, int id, const std::string& uri) {
  return h.wait_until([&] {
    WebKitWebView* view = h.native(label(id));
    return view && !webkit_web_view_is_loading(view) && engine_uri(h, id) == uri;
  });
}

// open_page as the chrome calls it, then waits for the load to finish.
inline ::testing::AssertionResult open_loaded(Harness& h, int id, const std::string& path) {
  Json answer = h.invoke("open_page", {{"id", id}, {"url", h.server().url(path)}});
  if (answer != Json{{"ok", nullptr}}) return ::testing::AssertionFailure() << "open_page answered " << answer.dump();
  if (!wait_loaded(h, id, h.server().url(path))) return ::testing::AssertionFailure() << "page " << id << " did not load";
  return ::testing::AssertionSuccess();
}

inline Json viewport(double x, double y, double width, double height) {
  return {{"x", x}, {"y", y}, {"width", width}, {"height", height}};
}

inline Json present(Harness& h, const Json& id, const Json& area) {
  return h.invoke("present_page", {{"id", id}, {"viewport", area}});
}

inline bool allocated(Harness& h, int id, int x, int y, int width, int height) {
  GtkAllocation a = h.allocation(label(id));
  return h.visible(label(id)) && a.x == x && a.y == y && a.width == width && a.height == height;
}

// The command's answer as the chrome receives it: the raw JSON text.
inline std::string invoke_text(Harness& h, const std::string& command, const Json& args) {
  Json text = h.eval("return JSON.stringify(await window.__varnelle.invoke(" + Json(command).dump() + ", " +
                     args.dump() + "));");
  return text.is_string() ? text.get<std::string>() : "";
}

// The engine's picture of a web view's visible area (caller destroys it), or null.
cairo_surface_t* snapshot(Harness& h, WebKitWebView* view);
// The colour at (x, y) of an image surface as 0xRRGGBB.
unsigned pixel(cairo_surface_t* surface, int x, int y);

// Moves the real pointer to (x, y) in the window's coordinates (from one pixel to the left,
// so that it really moves), and clicks `button` where the pointer is.
bool move_in_window(Harness& h, int x, int y);
bool click(int button);

// Records the engine's policy decisions (navigation and new window) for one web view, by
// an emission hook, so a test knows a request reached the page host's hooks.
class PolicyWatch {
 public:
  explicit PolicyWatch(WebKitWebView* view);
  ~PolicyWatch();
  bool saw(const std::string& uri) const;
  std::vector<std::string> uris;

 private:
  static gboolean on_emission(GSignalInvocationHint*, guint, const GValue* values, gpointer data);
  WebKitWebView* view_;
  guint signal_ = 0;
  gulong hook_ = 0;
};

// Browser events recorded by the chrome for one tab id (h.record_events() first).
Json page_events(Harness& h, int id);

}  // namespace pages_testing
