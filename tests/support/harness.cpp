/*
 * Builds the application inside the test process and drives it from there, with fixture pages
 * served from the same thread. A Harness first points the environment at its data folder, then
 * starts its server, builds the app, opens the windows and waits for the chrome. The helpers that
 * wait go through pump_until, which turns the default GLib loop; script answers, snapshots,
 * delayed responses and incoming requests all arrive as callbacks on that loop. A test that blocks
 * without pumping therefore stalls its own server as well as the application.
 */
#include "harness.h"

#include "shell/chrome_picture.h"
#include "shell/allocator_setup.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/startup.h"

namespace testing_support {
namespace {

// Without XDG_RUNTIME_DIR, GLib puts the runtime folder in the cache folder, and the
// accessibility bus that the display's session bus starts for the first test process would
// live in that process's private folder, gone once that test ends; the engine's sandbox
// cannot run its proxy for an accessibility bus that is gone. So all tests share one that
// outlives them, as a desktop session's does.
void share_runtime_dir() {
  // A value already in the environment wins, so a desktop session keeps its own runtime folder.
  if (g_getenv("XDG_RUNTIME_DIR")) return;
  std::string runtime = "/tmp/varnelle-test-runtime-" + std::to_string(getuid());
  // Succeeds when the folder is already there, which lets parallel and later test processes of the
  // same user share it. The name varies only by user id: id 1000 gives
  // /tmp/varnelle-test-runtime-1000.
  g_mkdir_with_parents(runtime.c_str(), 0700);
  g_setenv("XDG_RUNTIME_DIR", runtime.c_str(), TRUE);
}

// What every run of the application in a test shares, whatever its data folder.
void prepare_environment() {
  g_setenv("MESA_SHADER_CACHE_DISABLE", "true", TRUE);  // no shader cache to race with at teardown
  g_setenv("RES_OPTIONS", "attempts:0", TRUE);  // a name lookup fails at once and never leaves the machine
  share_runtime_dir();
}

// Each test process gets its own data and cache folders before the engine starts.
std::string make_private_dirs() {
  // A writable array, not a pointer to a literal: g_mkdtemp replaces the six X characters in
  // place.
  char pattern[] = "/tmp/varnelle-test-XXXXXX";
  std::string dir = g_mkdtemp(pattern);
  for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
    // The variable's name doubles as the folder's name, as in <dir>/XDG_DATA_HOME. The reuse
    // branch of data_dir_from_environment expects the same layout, so the two must change
    // together.
    std::string sub = dir + "/" + name;
    std::filesystem::create_directories(sub);
    g_setenv(name, sub.c_str(), TRUE);
  }
  return dir;
}

// Keeps a data folder given by a test (to check what survives a restart).
std::string data_dir_from_environment() {
  prepare_environment();
  // A reused folder is only pointed at here, and the Harness destructor tests the same variable to
  // know that it must leave the folder in place.
  if (const char* reuse = g_getenv("VARNELLE_TEST_REUSE_DIR")) {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
      g_setenv(name, (std::string(reuse) + "/" + name).c_str(), TRUE);
    return reuse;
  }
  return make_private_dirs();
}

// A delayed answer on its way to its timer. It holds its own copy of the response, because the one
// in on_request is gone by then, and a message reference that the timer callback releases.
struct Pending {
  Response response;
  SoupServerMessage* message;
};

// Fills in the answer but does not resume a paused message; that is left to the caller.
void send(SoupServerMessage* message, const Response& response) {
  soup_server_message_set_status(message, response.status, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  // Replacing means that a header listed twice keeps its last value. The content type is set after
  // this loop, so for answers with a body it overrides a Content-Type given here.
  for (const auto& [name, value] : response.headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());
  // HTTP allows no body with 204 and 304, so these go out without body or content type. Otherwise
  // the bytes are copied, since the response may be destroyed before libsoup has written them.
  if (response.status != 204 && response.status != 304)
    soup_server_message_set_response(message, response.content_type.c_str(), SOUP_MEMORY_COPY,
                                     response.body.data(), response.body.size());
}

}  // namespace

// Both strings are inserted as they are: the body may hold markup, and plain text containing < or
// & has to be escaped by the caller.
std::string page(const std::string& title, const std::string& body) {
  return "<!doctype html><html><head><meta charset=utf-8><title>" + title + "</title></head><body>" + body +
         "</body></html>";
}

int listen_on_loopback(SoupServer* server, int port, SoupServerListenOptions options, const std::string& name) {
  GError* error = nullptr;
  if (!soup_server_listen_local(server, port, options, &error)) {
    ADD_FAILURE() << name << ": " << error->message;
    g_error_free(error);
    return 0;
  }
  // With port 0 the system picks the port, so the real one is read back from the server's first
  // address. The list and its URIs belong to the caller, hence the full free.
  GSList* uris = soup_server_get_uris(server);
  int listening = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return listening;
}

std::string shared_dir() {
  const char* dir = VARNELLE_SHARED_DIR;
  // An absent folder gives an empty string; nothing is skipped here, so the caller has to test for
  // it.
  return std::filesystem::is_directory(dir) ? dir : "";
}

// ---- FixtureServer ----------------------------------------------------------------------

FixtureServer::FixtureServer(int port, GTlsCertificate* certificate) : secure_(certificate != nullptr) {
  server_ = certificate ? soup_server_new("tls-certificate", certificate, nullptr) : soup_server_new(nullptr, nullptr);
  // The null path catches every request, leaving the choice of route to on_request. The handler
  // keeps a raw pointer to this object, which must therefore stay at its address while the server
  // runs.
  soup_server_add_handler(server_, nullptr, on_request, this, nullptr);
  auto options = SoupServerListenOptions(SOUP_SERVER_LISTEN_IPV4_ONLY | (secure_ ? SOUP_SERVER_LISTEN_HTTPS : 0));
  port_ = listen_on_loopback(server_, port, options, "fixture server");
}

FixtureServer::~FixtureServer() {
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

std::string FixtureServer::url(const std::string& path) const {
  return std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

// A second route for the same prefix replaces the first.
void FixtureServer::route(const std::string& prefix, Route handler) { routes_[prefix] = std::move(handler); }

// Counts requests for exactly this path, without its query. Requests that were dropped, left
// hanging or answered with 404 count too, because on_request counts before it picks a route.
int FixtureServer::hits(const std::string& path) const {
  auto found = hits_.find(path);
  return found == hits_.end() ? 0 : found->second;
}

void FixtureServer::on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
  auto* self = static_cast<FixtureServer*>(data);
  GUri* uri = soup_server_message_get_uri(message);
  std::string query = g_uri_get_query(uri) ? g_uri_get_query(uri) : "";
  ++self->hits_[path];
  const Route* best = nullptr;
  size_t best_length = 0;
  for (const auto& [prefix, route] : self->routes_) {
    // The longest matching prefix wins: with "/" and "/img", the path /img/a.png goes to "/img" (4
    // characters against 1). Starting at length 0 with >= lets an empty prefix serve as a
    // catch-all. The match is on plain text, so "/img" takes /imgs as well.
    if (std::string_view(path).starts_with(prefix) && prefix.size() >= best_length) {
      best = &route;
      best_length = prefix.size();
    }
  }
  Response response = best ? (*best)(path, query) : Response{404, "text/html", page("Not found")};
  // Pausing with no later unpause leaves the client waiting on an open connection. This is tested
  // first, so it outranks drop and delay.
  if (response.never) {
    soup_server_message_pause(message);
    return;
  }
  if (response.drop) {
    // Stealing the connection takes it out of libsoup's hands, so no status line is written and
    // the client sees a broken connection. The stream is now owned here and must be released.
    GIOStream* connection = soup_server_message_steal_connection(message);
    g_io_stream_close(connection, nullptr, nullptr);
    g_object_unref(connection);
    return;
  }
  if (response.delay.count() == 0) return send(message, response);
  // Without the pause libsoup would send an unfinished answer as soon as this handler returns. The
  // extra reference keeps the message alive until the timer fires, even if the client has left.
  soup_server_message_pause(message);
  g_object_ref(message);
  g_timeout_add(static_cast<guint>(response.delay.count()), +[](gpointer d) -> gboolean {
    auto* pending = static_cast<Pending*>(d);
    // The answer must be complete before the message is resumed, and the reference is dropped only
    // after the last use.
    send(pending->message, pending->response);
    soup_server_message_unpause(pending->message);
    g_object_unref(pending->message);
    delete pending;
    return G_SOURCE_REMOVE;
  }, new Pending{response, message});
}

// ---- Harness ----------------------------------------------------------------------------

Harness::Harness(std::vector<std::string> arguments) : Harness(std::move(arguments), [](shell::Config&) {}) {}

Harness::Harness(const std::function<void(shell::Config&)>& configure) : Harness({}, configure) {}

// dir_ is declared before server_ and app_, so its initializer sets the environment before either
// of them exists. Keep that member order.
Harness::Harness(std::vector<std::string> arguments, const std::function<void(shell::Config&)>& configure)
    : dir_(data_dir_from_environment()) {
  shell::Builder builder = varnelle::app_builder(std::move(arguments));
  // The configuration is changed before build(), so that the application is built with the
  // changes.
  configure(builder.config());
  auto built = builder.build();
  if (!built) {
    ADD_FAILURE() << "could not build the app: " << built.error();
    // ADD_FAILURE lets the test carry on, and the other methods use app_ without checking it, so a
    // run without an application has to end here.
    std::abort();
  }
  app_ = std::move(built.value());
  if (app_->handed_over()) {
    ADD_FAILURE() << "another process runs the application for this data folder";
    std::abort();
  }
  app_->open_windows();
  if (!wait_chrome_ready()) ADD_FAILURE() << "the chrome document did not start";
}

Harness::~Harness() {
  if (g_getenv("VARNELLE_TEST_REUSE_DIR") && app_->running()) close_window();
  // The application goes first, then the loop runs briefly so that work queued by its shutdown can
  // finish before the folder is removed.
  app_.reset();
  pump(50ms);
  // The engine's helper processes may still be writing there; leftovers are harmless.
  std::error_code ignored;
  // The error_code form reports failures instead of throwing, which matters in a destructor.
  if (!g_getenv("VARNELLE_TEST_REUSE_DIR")) std::filesystem::remove_all(dir_, ignored);
}

bool Harness::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return pump_until(done, timeout);
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the clock, so it is evaluated at least once even with a zero
  // timeout, and a condition that already holds returns without turning the loop.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // A short timer bounds each blocking iteration.
    g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
    // Blocks until some source is ready; without the timer above, a quiet loop could sleep past
    // the deadline.
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

void Harness::pump(std::chrono::milliseconds duration) {
  auto deadline = std::chrono::steady_clock::now() + duration;
  // The condition itself ends the wait; the extra second only keeps the timeout from coming first.
  // pump(50ms) ends soon after 50 ms, under a limit of 1050 ms.
  wait_until([&] { return std::chrono::steady_clock::now() > deadline; }, duration + 1s);
}

Json Harness::eval(const std::string& label, const std::string& body) {
  WebKitWebView* view = native(label);
  if (!view) {
    ADD_FAILURE() << "no web view labelled " << label;
    return nullptr;
  }
  return evaluate(view, body, true);
}

Json Harness::evaluate(WebKitWebView* view, const std::string& body, bool report) {
  // While a test waits, a view that is gone (its tab closed) simply answers nothing.
  if (!view) {
    if (report) ADD_FAILURE() << "no web view to run the script in: " << body;
    return nullptr;
  }
  // Lives on this stack frame while the callback holds a pointer to it, so the function has to
  // wait for the callback before it returns.
  struct Outcome {
    bool done = false;
    Json value;
    std::string error;
  } outcome;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* outcome = static_cast<Outcome*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          outcome->error = error ? error->message : "unknown error";
          if (error) g_error_free(error);
        } else {
          // Undefined has no JSON form, so a script that returns nothing answers null. Parsing
          // runs with exceptions off, because one must not unwind through the C code that called
          // this callback.
          char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          outcome->value = json ? Json::parse(json, nullptr, false) : Json();
          g_free(json);
          g_object_unref(value);
        }
        outcome->done = true;
      },
      &outcome);
  if (!wait_until([&] { return outcome.done; }, 15s)) {
    // The callback still points at `outcome`; keep pumping until it has run.
    if (report) ADD_FAILURE() << "script did not answer: " << body;
    wait_until([&] { return outcome.done; }, 60s);
  }
  // An exception in the script arrives here as error text. Polling callers pass report = false, so
  // for them it only means "not yet".
  if (report && !outcome.error.empty()) ADD_FAILURE() << "script failed: " << outcome.error << "\n in: " << body;
  return outcome.value;
}

bool Harness::wait_js(const std::string& label, const std::string& expression, std::chrono::milliseconds timeout) {
  return wait_js_in([&] { return native(label); }, expression, timeout);
}

bool Harness::wait_js(WebKitWebView* view, const std::string& expression, std::chrono::milliseconds timeout) {
  // The pointer is captured once and used on every try, so this view must outlive the wait; the
  // overload by label looks its view up afresh.
  return wait_js_in([view] { return view; }, expression, timeout);
}

bool Harness::wait_js_in(const std::function<WebKitWebView*()>& view, const std::string& expression,
                         std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The time is checked only between tries, so one slow script can overrun the timeout by as much
  // as evaluate's own waits.
  while (std::chrono::steady_clock::now() < deadline) {
    // A document that is still loading, or whose engine process is gone, simply is not there yet.
    Json value = evaluate(view(), "return !!(" + expression + ");", false);
    // A failed try answers null, on which get<bool> would throw, hence the type check. The !! in
    // the script turns a result such as a found element into a plain true.
    if (value.is_boolean() && value.get<bool>()) return true;
    pump(20ms);
  }
  return false;
}

Json Harness::invoke(const std::string& command, const Json& args) {
  // Dumping the command as JSON yields a quoted and escaped JavaScript string. A rejected command
  // is caught in the script, so it does not fail the test: the caller must look for "error". A
  // result of undefined drops out of the JSON and leaves {}.
  return eval("try { return {ok: await window.__varnelle.invoke(" + Json(command).dump() + ", " + args.dump() +
              ")}; } catch (e) { return {error: String(e)}; }");
}

WebKitWebView* Harness::native(const std::string& label) {
  shell::ViewRef view = app_->find(label);
  return view ? view->native() : nullptr;
}

GtkWidget* Harness::window() {
  WebKitWebView* chrome = native("shell");
  return chrome ? gtk_widget_get_toplevel(GTK_WIDGET(chrome)) : nullptr;
}

GtkAllocation Harness::allocation(const std::string& label) {
  GtkAllocation allocation{};
  WebKitWebView* view = native(label);
  if (!view) return allocation;
  // Overlay children sit in GDK windows of their own: place them in the window's space.
  gtk_widget_get_allocation(GTK_WIDGET(view), &allocation);
  // A widget outside any window is its own toplevel; its allocation is then left as it is.
  if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view)); top != GTK_WIDGET(view))
    gtk_widget_translate_coordinates(GTK_WIDGET(view), top, 0, 0, &allocation.x, &allocation.y);
  return allocation;
}

bool Harness::visible(const std::string& label) {
  WebKitWebView* view = native(label);
  // Reads the widget's own visible flag, which says nothing about hidden parents or views covering
  // it.
  return view && gtk_widget_get_visible(GTK_WIDGET(view));
}

void Harness::record_events() {
  // Each listen is awaited, so the subscriptions are made when this returns. They and the array
  // belong to the current document: after reload_chrome, record again.
  eval(R"js(
    window.__events = [];
    for (const name of ["browser:page", "browser:open", "browser:popup", "browser:close-tab", "browser:context",
                       "browser:shortcut", "browser:focus"])
      await window.__varnelle.listen(name, (payload) => window.__events.push({name, payload}));
  )js");
}

Json Harness::events(const std::string& name) {
  return eval("return (window.__events || []).filter(e => e.name === " + Json(name).dump() + ").map(e => e.payload);");
}

// Each of the four stages gets the whole timeout, so the default 15 s can add up to 60 s. A failed
// stage skips those after it.
bool Harness::wait_chrome_ready(std::chrono::milliseconds timeout) {
  bool ready = wait_until([&] {
    WebKitWebView* chrome = native("shell");
    return chrome && !webkit_web_view_is_loading(chrome);
  }, timeout);
  ready = ready && wait_js("document.readyState === 'complete' && document.querySelector('#tabs .tab')", timeout);
  // The last run's picture of the chrome leaves once the live chrome has painted.
  ready = ready && wait_until([&] {
    GtkWidget* overlay = gtk_widget_get_parent(GTK_WIDGET(native("shell")));
    return GTK_IS_OVERLAY(overlay) && !shell::shown_chrome_picture(GTK_OVERLAY(overlay));
  }, timeout);
  // The chrome subscribes to its events right after start; let those subscriptions land.
  return ready && wait_until([&] { return app_->listening("shell", "browser:shortcut"); }, timeout);
}

bool Harness::close_window() {
  // This only asks, and the application can still react to the request, so the wait below is what
  // tells whether it ended. With no window left, only the wait remains.
  if (GtkWidget* top = window()) gtk_window_close(GTK_WINDOW(top));
  return wait_until([&] { return !app_->running(); }, 15s);
}

void Harness::reload_chrome() {
  webkit_web_view_reload(native("shell"));
  // Right after the call the old document still counts as loaded, and wait_chrome_ready could pass
  // on it. Waiting for the load to begin avoids that; the result is ignored because a quick load
  // may begin and end between two checks.
  wait_until([&] { return webkit_web_view_is_loading(native("shell")); }, 2s);
  wait_chrome_ready();
}

void Harness::resize(int width, int height) {
  gtk_window_resize(GTK_WINDOW(window()), width, height);
  // The resize is only a request, so wait until the chrome has really been given the size. A size
  // that is never reached does not fail the test; the method just goes on after 5 s.
  wait_until([&] {
    GtkAllocation a = allocation("shell");
    return a.width == width && a.height == height;
  }, 5s);
  pump(50ms);
}

namespace {

// The engine's own picture of a web view's visible area.
cairo_surface_t* snapshot(Harness& h, WebKitWebView* view) {
  struct Shot {
    bool done = false;
    cairo_surface_t* surface = nullptr;
  } shot;
  webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               +[](GObject* source, GAsyncResult* result, gpointer data) {
                                 auto* shot = static_cast<Shot*>(data);
                                 shot->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                                 shot->done = true;
                               },
                               &shot);
  h.wait_until([&] { return shot.done; }, 10s);
  // The callback writes into shot on this stack frame, so a slow snapshot gets another 60 s. The
  // caller owns the returned surface, which is null when the engine failed.
  if (!shot.done) h.wait_until([&] { return shot.done; }, 60s);
  return shot.surface;
}

}  // namespace

bool Harness::screenshot(const std::string& path) {
  GtkAllocation window = allocation("shell");
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, window.width, window.height);
  cairo_t* cr = cairo_create(picture);
  // The chrome first, then every page view shown over it.
  for (const auto& [label, view] : app_->views()) {
    if (label != "shell" && !visible(label)) continue;
    if (label == "shell") {
      if (cairo_surface_t* shot = snapshot(*this, view->native())) {
        cairo_set_source_surface(cr, shot, 0, 0);
        cairo_paint(cr);
        cairo_surface_destroy(shot);
      }
    }
  }
  for (const auto& [label, view] : app_->views()) {
    if (label == "shell" || !visible(label)) continue;
    GtkAllocation a = allocation(label);
    if (cairo_surface_t* shot = snapshot(*this, view->native())) {
      // allocation() answers in window coordinates, which match the picture's because it has the
      // chrome's size and the chrome is drawn at 0, 0.
      cairo_set_source_surface(cr, shot, a.x, a.y);
      cairo_paint(cr);
      cairo_surface_destroy(shot);
    }
  }
  cairo_destroy(cr);
  // The answer covers only the writing of the PNG: a view whose snapshot failed is left out of the
  // picture without making this false.
  bool saved = cairo_surface_write_to_png(picture, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(picture);
  return saved;
}

}  // namespace testing_support
