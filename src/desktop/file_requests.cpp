/*
 * Carries each request through a chain of asynchronous GLib calls as one heap object holding the
 * path and the callback. Each step releases it into the call's user data and the next callback
 * takes it back into a unique_ptr, so it has one owner at a time and `done` runs once, at the end
 * of the chain. Showing a file falls back to opening its folder when the bus or the file manager
 * gives no answer.
 */
#include "desktop/file_requests.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <memory>

namespace shell {
namespace {

struct Request {
  std::string path;
  DesktopDone done;
};

// Gives "" when GLib cannot make a URI of the path, as for a relative one.
std::string file_uri(const std::string& path) {
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text = uri ? uri : "";
  g_free(uri);
  return text;
}

std::string base_name(const std::string& path) {
  char* name = g_path_get_basename(path.c_str());
  std::string text = name;
  g_free(name);
  return text;
}

void launch_default(std::unique_ptr<Request> request) {
  std::string uri = file_uri(request->path);
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), G_APP_LAUNCH_CONTEXT(context), nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error)) {
          request->done({});
          return;
        }
        std::string why = error ? error->message : "no application answered";
        g_clear_error(&error);
        request->done(fail(base_name(request->path) + " could not be opened: " + why));
      },
      request.release());
  // The pending launch holds its own reference to the context.
  g_object_unref(context);
}

// Without a session bus the file manager cannot be asked, and asking would start one.
bool session_bus_known() {
  // Either the address in the environment or the usual socket, such as /run/user/1000/bus, will
  // do. A socket that nobody serves passes here and is caught when the connection fails.
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS")) return true;
  char* socket = g_build_filename(g_get_user_runtime_dir(), "bus", nullptr);
  bool present = g_file_test(socket, G_FILE_TEST_EXISTS);
  g_free(socket);
  return present;
}

// The request's path itself is changed: for /home/a/x.pdf it becomes /home/a, so a failure message
// names the folder "a" and not the file.
void open_folder_of(std::unique_ptr<Request> request) {
  char* folder = g_path_get_dirname(request->path.c_str());
  request->path = folder;
  g_free(folder);
  launch_default(std::move(request));
}

void on_items_shown(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  g_clear_error(&error);
  // No reply covers a missing file manager, a refused call and the ten-second timeout alike; the
  // error's text is dropped because the fallback gives its own result.
  if (!reply) return open_folder_of(std::move(request));
  g_variant_unref(reply);
  request->done({});
}

void on_session_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  g_clear_error(&error);
  if (!bus) return open_folder_of(std::move(request));
  std::string uri = file_uri(request->path);
  const char* uris[] = {uri.c_str(), nullptr};
  // The arguments are copied into the variant here, so `uri` and `uris` need not outlive this
  // function.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, on_items_shown, request.release());
  g_object_unref(bus);
}

}  // namespace

void open_with_default_application(const std::string& path, DesktopDone done) {
  launch_default(std::make_unique<Request>(Request{path, std::move(done)}));
}

void show_in_file_manager(const std::string& file, DesktopDone done) {
  auto request = std::make_unique<Request>(Request{file, std::move(done)});
  if (!session_bus_known()) return open_folder_of(std::move(request));
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_session_bus, request.release());
}

}  // namespace shell
