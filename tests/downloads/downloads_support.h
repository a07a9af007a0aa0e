// Helpers for the download tests: a loopback server whose bodies a test can hold mid-way and
// then finish or break off, a home folder of the test's own, the download folder set through
// the user's XDG settings, and a look at what landed on disk.
#pragma once

#include <glib/gstdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace downloads_testing {

using testing_support::Harness;
using testing_support::Json;
using testing_support::Response;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Body {
  std::string content_type = "application/octet-stream";
  std::string disposition;  // the Content-Disposition header; none when empty
  std::string data;
  bool known_length = true;  // Content-Length, or else chunked
  // Sends this many bytes, then waits for finish() or break_off().
  std::size_t held_after = std::string::npos;
  // Answers nothing at all until finish(), as a slow server does.
  bool held_whole = false;
  std::string redirect_to;  // a path on this server: answers 302 to it
};

class DownloadServer {
 public:
  DownloadServer() {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server_, nullptr, on_request, this, nullptr);
    port_ = testing_support::listen_on_loopback(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, "download server");
  }
  ~DownloadServer() {
    for (auto& [path, message] : held_) g_object_unref(message);
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  DownloadServer(const DownloadServer&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  void serve(const std::string& path, Body body) { bodies_[path] = std::move(body); }
  int requests(const std::string& path) const { return hits_.count(path) ? hits_.at(path) : 0; }
  bool holding(const std::string& path) const { return held_.count(path) > 0; }

  // Sends the rest of a held body, or the whole of a held response.
  void finish(const std::string& path) {
    SoupServerMessage* message = take(path);
    if (!message) return;
    const Body& body = bodies_[path];
    if (body.held_whole) {
      start_response(message, body);
      SoupMessageBody* out = soup_server_message_get_response_body(message);
      soup_message_body_append(out, SOUP_MEMORY_COPY, body.data.data(), body.data.size());
      soup_message_body_complete(out);
    } else {
      SoupMessageBody* out = soup_server_message_get_response_body(message);
      soup_message_body_append(out, SOUP_MEMORY_COPY, body.data.data() + body.held_after,
                               body.data.size() - body.held_after);
      soup_message_body_complete(out);
    }
    soup_server_message_unpause(message);
    g_object_unref(message);
  }

  // Closes the connection of a held body, short of the length it announced.
  void break_off(const std::string& path) {
    SoupServerMessage* message = take(path);
    if (!message) return;
    GIOStream* stream = soup_server_message_steal_connection(message);
    if (stream) {
      g_io_stream_close(stream, nullptr, nullptr);
      g_object_unref(stream);
    }
    g_object_unref(message);
  }

 private:
  SoupServerMessage* take(const std::string& path) {
    auto found = held_.find(path);
    if (found == held_.end()) {
      ADD_FAILURE() << "no body held at " << path;
      return nullptr;
    }
    SoupServerMessage* message = found->second;
    held_.erase(found);
    return message;
  }

  static void start_response(SoupServerMessage* message, const Body& body) {
    soup_server_message_set_status(message, 200, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_set_content_type(headers, body.content_type.c_str(), nullptr);
    if (!body.disposition.empty()) soup_message_headers_append(headers, "Content-Disposition", body.disposition.c_str());
    if (body.known_length) soup_message_headers_set_content_length(headers, body.data.size());
    else soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
  }

  static void on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<DownloadServer*>(data);
    ++self->hits_[path];
    auto found = self->bodies_.find(path);
    if (found == self->bodies_.end()) {
      soup_server_message_set_status(message, 404, nullptr);
      return;
    }
    const Body& body = found->second;
    if (!body.redirect_to.empty()) {
      soup_server_message_set_redirect(message, 302, self->url(body.redirect_to).c_str());
      return;
    }
    if (body.held_whole) {
      soup_server_message_pause(message);
      self->held_[path] = SOUP_SERVER_MESSAGE(g_object_ref(message));
      return;
    }
    start_response(message, body);
    SoupMessageBody* out = soup_server_message_get_response_body(message);
    if (body.held_after >= body.data.size()) {
      soup_message_body_append(out, SOUP_MEMORY_COPY, body.data.data(), body.data.size());
      soup_message_body_complete(out);
      return;
    }
    soup_message_body_append(out, SOUP_MEMORY_COPY, body.data.data(), body.held_after);
    self->held_[path] = SOUP_SERVER_MESSAGE(g_object_ref(message));
  }

  SoupServer* server_ = nullptr;
  int port_ = 0;
  std::map<std::string, Body> bodies_;
  std::map<std::string, int> hits_;
  std::map<std::string, SoupServerMessage*> held_;
};

inline Body attachment(const std::string& file_name, std::string data, std::string type = "text/plain") {
  Body body;
  body.content_type = std::move(type);
  body.disposition = "attachment; filename=\"" + file_name + "\"";
  body.data = std::move(data);
  return body;
}

// A body of `size` bytes that no two offsets repeat too soon, so a wrong piece shows.
inline std::string bytes(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return data;
}

// HOME of the test's own, set before the harness starts the engine, so that nothing can land
// in the real one.
class PrivateHome {
 public:
  PrivateHome() {
    char pattern[] = "/tmp/varnelle-home-XXXXXX";
    path_ = g_mkdtemp(pattern);
    g_setenv("HOME", path_.c_str(), TRUE);
  }
  ~PrivateHome() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  PrivateHome(const PrivateHome&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Sets the user's XDG download folder, the way the desktop writes it, and has GLib read it again.
inline void set_xdg_download_dir(Harness& h, const std::string& value) {
  std::string config = h.data_dir() + "/XDG_CONFIG_HOME";
  fs::create_directories(config);
  std::ofstream(config + "/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << value << "\"\n";
  g_reload_user_special_dirs_cache();
}

// The files a folder holds, hidden ones included, by name; empty when it does not exist.
inline std::set<std::string> files_in(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename().string());
  return names;
}

inline std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Stands in for the user's click or key in the page view, as the view records it natively.
inline void user_pressed(Harness& h, const std::string& label) {
  shell::ViewRef view = h.app().find(label);
  ASSERT_TRUE(view) << label;
  view->input().last_gesture = shell::UserInput::Clock::now();
}

// Runs `script` as the page's own, outside any act of the user: a script the harness evaluates
// runs with the engine's mark of a user gesture, which a page's timer of more than a second does
// not carry on. It runs that much later.
inline void run_as_page(Harness& h, const std::string& label, const std::string& script) {
  h.eval(label, "setTimeout(() => { " + script + " }, 1100);");
}

// Records every browser:download event in the chrome, from now on.
inline void record_downloads(Harness& h) {
  h.eval(R"js(
    window.__downloads = [];
    await window.__varnelle.listen("browser:download", (payload) => window.__downloads.push(payload));
  )js");
}

inline Json download_events(Harness& h) { return h.eval("return window.__downloads || [];"); }

// The last event of each download, by id, once `done` holds for the events so far.
inline bool wait_events(Harness& h, const std::string& condition, std::chrono::milliseconds timeout = 15s) {
  return h.wait_js("(() => { const events = window.__downloads || []; return " + condition + "; })()", timeout);
}

}  // namespace downloads_testing
