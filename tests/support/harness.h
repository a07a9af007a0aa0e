// Integration harness: builds the same application as the program inside the test process,
// pumps its GTK loop, evaluates script in any web view, and serves fixture pages from a
// loopback HTTP server. Every wait is bounded.
#pragma once

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/app.h"

namespace testing_support {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Answers one fixture request: status, content type, body, and an optional delay.
struct Response {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::string body;
  std::chrono::milliseconds delay{0};
  bool never = false;  // accept and never answer
  bool drop = false;   // close the connection without an answer
  std::vector<std::pair<std::string, std::string>> headers{};  // extra response headers
};
using Route = std::function<Response(const std::string& path, const std::string& query)>;

// Runs the GTK loop until `done` holds or `timeout` has passed; answers whether it held.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

class FixtureServer {
 public:
  // Listens on a free port, or on `port` (to serve a later run the addresses of an earlier
  // one); over HTTPS with `certificate` (which must hold its private key).
  explicit FixtureServer(int port = 0, GTlsCertificate* certificate = nullptr);
  ~FixtureServer();
  // "http://127.0.0.1:<port>" + path ("https://…" with a certificate)
  std::string url(const std::string& path) const;
  // Serves `route` for every path that starts with `prefix`.
  void route(const std::string& prefix, Route handler);
  int port() const { return port_; }
  int hits(const std::string& path) const;

 private:
  static void on_request(SoupServer*, SoupServerMessage*, const char*, GHashTable*, gpointer);
  SoupServer* server_ = nullptr;
  int port_ = 0;
  std::map<std::string, Route> routes_;
  std::map<std::string, int> hits_;
  bool secure_ = false;
};

// Has `server` listen on 127.0.0.1 at `port` (0: a free one); answers the port it listens on,
// or 0 after failing the test.
int listen_on_loopback(SoupServer* server, int port, SoupServerListenOptions options, const std::string& name);

// An HTML page with a title and body text.
std::string page(const std::string& title, const std::string& body = "");

class Harness {
 public:
  // Fresh data and cache folders, then the application (launched with `arguments`, as the
  // program is with its command line's addresses), then its window and chrome.
  explicit Harness(std::vector<std::string> arguments = {});
  // The same, with the program's configuration changed first by `configure`.
  explicit Harness(const std::function<void(shell::Config&)>& configure);
  // A run whose data folder a later one reuses ends as the user ends one: its window closed
  // through the window manager, so that the chrome marks its session ended.
  ~Harness();

  shell::App& app() { return *app_; }
  FixtureServer& server() { return server_; }
  const std::string& data_dir() const { return dir_; }

  // Pumps the loop until `done` holds or the time is up; answers whether it held.
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s);
  void pump(std::chrono::milliseconds duration);

  // Runs `body` as an async function in a web view's main world: one of the application's by
  // its label, or any other web view, such as one a test made itself. Answers its value as
  // JSON; a thrown exception fails the test and answers null.
  Json eval(const std::string& label, const std::string& body);
  Json eval(WebKitWebView* view, const std::string& body) { return evaluate(view, body, true); }
  Json eval(const std::string& body) { return eval("shell", body); }
  // Waits until the expression is truthy in the web view.
  bool wait_js(const std::string& label, const std::string& expression, std::chrono::milliseconds timeout = 10s);
  bool wait_js(WebKitWebView* view, const std::string& expression, std::chrono::milliseconds timeout = 10s);
  bool wait_js(const std::string& expression, std::chrono::milliseconds timeout = 10s) {
    return wait_js("shell", expression, timeout);
  }

  // Calls a command the way the chrome does: {"ok": value} or {"error": text}.
  Json invoke(const std::string& command, const Json& args);

  WebKitWebView* native(const std::string& label);
  GtkWidget* window();
  GtkAllocation allocation(const std::string& label);  // in the window's coordinates
  bool visible(const std::string& label);

  // Records the chrome's events in window.__events (name, payload) from now on.
  void record_events();
  Json events(const std::string& name);

  // Asks to close the window as the window manager does, and waits until it is gone.
  bool close_window();

  // Reloads the chrome document and waits until its script has started again.
  void reload_chrome();
  bool wait_chrome_ready(std::chrono::milliseconds timeout = 15s);
  void resize(int width, int height);
  bool screenshot(const std::string& path);

 private:
  Harness(std::vector<std::string> arguments, const std::function<void(shell::Config&)>& configure);
  Json evaluate(WebKitWebView* view, const std::string& body, bool report);
  // The view is looked up on every try: one given by label may appear only later.
  bool wait_js_in(const std::function<WebKitWebView*()>& view, const std::string& expression,
                  std::chrono::milliseconds timeout);

  std::string dir_;
  FixtureServer server_;
  std::unique_ptr<shell::App> app_;
};

// Skips the test when the shared test data folder is absent.
std::string shared_dir();

}  // namespace testing_support
