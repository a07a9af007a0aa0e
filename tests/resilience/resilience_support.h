// Helpers for the tests of failed loads, ended page processes and what the chrome stores:
// servers that refuse, break off or present a certificate made at test time, and the chrome
// driven as its user does.
#pragma once

#include <gio/gio.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "breaking_server.h"
#include "harness.h"
#include "processes.h"

namespace resilience {

using testing_support::Harness;
using testing_support::Json;
using testing_support::Response;
using namespace std::chrono_literals;

inline std::string label(int id) { return "page-" + std::to_string(id); }
inline std::string js(const std::string& text) { return Json(text).dump(); }

inline std::string engine_uri(Harness& h, int id) {
  WebKitWebView* view = h.native(label(id));
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri ? uri : "";
}

inline void serve(Harness& h, const std::string& path, const std::string& title) {
  h.server().route(path, [title](auto&, auto&) { return Response{200, "text/html", testing_support::page(title, "<p>" + title)}; });
}

// Types an address into the chrome's address field and submits it, as a user does.
inline void type_address(Harness& h, const std::string& address) {
  h.eval("const field = document.getElementById('address'); field.focus(); field.value = " + js(address) +
         "; document.getElementById('address-form').requestSubmit();");
}

inline std::string text_of(Harness& h, const std::string& selector) {
  Json value = h.eval("return document.querySelector(" + js(selector) + ")?.textContent ?? null;");
  return value.is_string() ? value.get<std::string>() : "";
}

inline std::string status(Harness& h) { return text_of(h, "#status"); }

// The current tab shows the chrome's error page, and no page view covers it.
inline bool wait_error_page(Harness& h, int id) {
  return h.wait_js("!document.getElementById('error').hidden && document.getElementById('status').textContent === "
                   "'Page unavailable'") &&
         h.wait_until([&] { return !h.visible(label(id)); });
}

// The current tab shows its page view with the page titled `title`, and the status says so.
inline bool wait_page_shown(Harness& h, int id, const std::string& title) {
  return h.wait_js("document.getElementById('error').hidden && document.getElementById('caption-title').textContent === " +
                   js(title + " - Wanderpane") + " && document.getElementById('status').textContent === 'Done'") &&
         h.wait_until([&] { return h.visible(label(id)); });
}

// The addresses of the stored history, newest first.
inline Json stored_history(Harness& h) {
  return h.eval("return JSON.parse(localStorage.getItem('history') ?? '[]').map(e => e.url);");
}

inline bool new_tab(Harness& h) {
  int before = h.eval("return document.querySelectorAll('#tabs .tab').length;").get<int>();
  h.eval("document.getElementById('new-tab').click();");
  return h.wait_js("document.querySelectorAll('#tabs .tab').length === " + std::to_string(before + 1));
}

inline void select_tab(Harness& h, int id) {
  h.eval("document.querySelector('#tabs [data-tab=\"" + std::to_string(id) + "\"]').click();");
}

inline int current_tab(Harness& h) {
  return h.eval("return Number(document.querySelector('#tabs .tab.active').dataset.id);").get<int>();
}

// A loopback port that refuses connections: bound but not listening, so no other program
// can take it, until `serve` makes it answer like the fixture server.
class RefusingPort {
 public:
  RefusingPort() {
    socket_ = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    EXPECT_TRUE(g_socket_bind(socket_, address, FALSE, nullptr));
    GSocketAddress* bound = g_socket_get_local_address(socket_, nullptr);
    port_ = bound ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)) : 0;
    if (bound) g_object_unref(bound);
    g_object_unref(address);
    g_object_unref(loopback);
  }
  ~RefusingPort() {
    if (server_) {
      soup_server_disconnect(server_);
      g_object_unref(server_);
    }
    g_object_unref(socket_);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }

  // From now on the port answers every path with a page titled `title`.
  void serve(const std::string& title) {
    title_ = title;
    ASSERT_TRUE(g_socket_listen(socket_, nullptr));
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server_, nullptr, +[](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
      std::string body = testing_support::page(*static_cast<std::string*>(data));
      soup_server_message_set_status(message, 200, nullptr);
      soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(), body.size());
    }, &title_, nullptr);
    GError* error = nullptr;
    ASSERT_TRUE(soup_server_listen_socket(server_, socket_, SoupServerListenOptions(0), &error)) << error->message;
  }

 private:
  GSocket* socket_ = nullptr;
  SoupServer* server_ = nullptr;
  int port_ = 0;
  std::string title_;
};

// For a BreakingServer: the head and the first megabyte of a long page, so that the load fails
// after the page began to show.
inline std::string broken_off_page() {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 4000000\r\n\r\n"
         "<!doctype html><html><head><title>Partial</title></head><body><p>the first part of a long page" +
         std::string(1 << 20, ' ');
}

// A loopback HTTPS server whose certificate, for "self-signed.test", is made when the test
// starts and is signed by nobody. GLib resolves names under ".localhost" to the loopback
// address itself, so the address names a host without any name lookup.
class SelfSignedServer {
 public:
  explicit SelfSignedServer(const std::string& folder) {
    std::string cert = folder + "/cert.pem", key = folder + "/key.pem";
    std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                          " -subj /CN=self-signed.test -addext subjectAltName=DNS:self-signed.test -keyout " + key +
                          " -out " + cert;
    int status = 0;
    GError* error = nullptr;
    bool made = g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, &error) &&
                g_spawn_check_wait_status(status, nullptr);
    if (error) g_error_free(error);
    EXPECT_TRUE(made) << "openssl could not make a certificate";
    GTlsCertificate* certificate = g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), nullptr);
    EXPECT_NE(certificate, nullptr);
    if (!certificate) return;
    server_ = soup_server_new("tls-certificate", certificate, nullptr);
    g_object_unref(certificate);
    soup_server_add_handler(server_, nullptr, +[](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
      std::string body = testing_support::page("Private");
      soup_server_message_set_status(message, 200, nullptr);
      soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(), body.size());
    }, nullptr, nullptr);
    port_ = testing_support::listen_on_loopback(
        server_, 0, SoupServerListenOptions(SOUP_SERVER_LISTEN_IPV4_ONLY | SOUP_SERVER_LISTEN_HTTPS), "self-signed server");
  }
  ~SelfSignedServer() {
    if (!server_) return;
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  SelfSignedServer(const SelfSignedServer&) = delete;
  SelfSignedServer& operator=(const SelfSignedServer&) = delete;

  std::string url(const std::string& path) const {
    return "https://self-signed.localhost:" + std::to_string(port_) + path;
  }

 private:
  SoupServer* server_ = nullptr;
  int port_ = 0;
};


}  // namespace resilience
