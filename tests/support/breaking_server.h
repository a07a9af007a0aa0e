// A raw loopback server whose every response breaks off: it answers each request with a given
// start of a response (a head promising more than follows) and closes the connection.
#pragma once

#include <gio/gio.h>

#include <string>
#include <utility>

namespace testing_support {

// Listens on a loopback port and answers from callbacks on the main loop, so that loop must be
// running for a request to be served. Each accepted connection gets a heap record that passes from
// one asynchronous read to the next until the request head is complete. Then the stored answer is
// written as it stands, the connection is closed and the record deleted. The request is not
// parsed, so the path makes no difference to the answer.
class BreakingServer {
 public:
  explicit BreakingServer(std::string answer) : answer_(std::move(answer)) {
    service_ = g_socket_service_new();
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system pick a free port; the bound address tells which one, and port_ stays
    // 0 if binding failed.
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    GSocketAddress* bound = nullptr;
    g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP,
                                  nullptr, &bound, nullptr);
    port_ = bound ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)) : 0;
    if (bound) g_object_unref(bound);
    g_object_unref(address);
    g_object_unref(loopback);
    g_signal_connect(service_, "incoming", G_CALLBACK(on_incoming), this);
    g_socket_service_start(service_);
  }
  ~BreakingServer() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
  }
  BreakingServer(const BreakingServer&) = delete;
  BreakingServer& operator=(const BreakingServer&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Requests answered so far.
  int requests() const { return requests_; }

 private:
  // The request head is read without blocking the loop: the engine also opens connections
  // that it sends nothing on.
  struct Connection {
    BreakingServer* server;
    GSocketConnection* connection;
    std::string head;
    char buffer[4096];
    int reads = 0;
  };

  static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
    // The service drops its own reference once the handler returns, so the record takes one, which
    // on_read releases.
    read_more(new Connection{static_cast<BreakingServer*>(self), G_SOCKET_CONNECTION(g_object_ref(connection)), {}, {}, 0});
    return TRUE;
  }

  static void read_more(Connection* c) {
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(c->connection));
    g_input_stream_read_async(in, c->buffer, sizeof c->buffer, G_PRIORITY_DEFAULT, nullptr, on_read, c);
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* c = static_cast<Connection*>(data);
    gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
    if (n > 0) c->head.append(c->buffer, static_cast<size_t>(n));
    // Searching the whole collected head finds a blank line split across two reads. The sixteenth
    // read is answered even without one, which caps the head at 16 * 4096 = 65536 bytes.
    if (n > 0 && c->head.find("\r\n\r\n") == std::string::npos && ++c->reads < 16) return read_more(c);
    // End of stream (0) or a read error (-1) gets no answer and is not counted.
    if (n > 0) {
      ++c->server->requests_;
      const std::string& answer = c->server->answer_;
      GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(c->connection));
      g_output_stream_write_all(out, answer.data(), answer.size(), nullptr, nullptr, nullptr);
    }
    g_io_stream_close(G_IO_STREAM(c->connection), nullptr, nullptr);
    g_object_unref(c->connection);
    delete c;
  }

  std::string answer_;
  GSocketService* service_ = nullptr;
  int port_ = 0;
  int requests_ = 0;
};

}  // namespace testing_support
