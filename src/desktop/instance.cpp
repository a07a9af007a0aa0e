#include "desktop/instance.h"

#include <gtk/gtk.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

namespace shell {
namespace {

std::string canonical(const std::string& path) {
  std::error_code ignored;
  auto resolved = std::filesystem::weakly_canonical(path, ignored);
  std::string text = (ignored ? std::filesystem::path(path).lexically_normal() : resolved).string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The unique name that owns `name` on `bus`, or "" when none does.
std::string name_owner(GDBusConnection* bus, const std::string& name) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                "GetNameOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(s)"),
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (!reply) return "";
  const gchar* owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  std::string text = owner;
  g_variant_unref(reply);
  return text;
}

// The process that made the connection `unique_name`, as the bus recorded it; 0 when unknown.
pid_t connection_process(GDBusConnection* bus, const std::string& unique_name) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
      g_variant_new("(s)", unique_name.c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (!reply) return 0;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return static_cast<pid_t>(pid);
}

std::string link_target(const std::string& link) {
  std::error_code failed;
  auto target = std::filesystem::read_symlink(link, failed);
  return failed ? "" : target.string();
}

// Whether process `pid` runs this process's executable: the same file, or the file that stood
// at our path before an upgrade replaced it (the kernel then names it "<path> (deleted)").
bool runs_this_program(pid_t pid) {
  std::string theirs = "/proc/" + std::to_string(pid) + "/exe";
  struct stat own_file {}, their_file {};
  if (pid <= 0 || stat("/proc/self/exe", &own_file) != 0 || stat(theirs.c_str(), &their_file) != 0) return false;
  if (own_file.st_dev == their_file.st_dev && own_file.st_ino == their_file.st_ino) return true;
  std::string own_path = link_target("/proc/self/exe");
  return !own_path.empty() && link_target(theirs) == own_path + " (deleted)";
}

// What to call the process that holds the name, for the message.
std::string describe_process(pid_t pid) {
  if (pid <= 0) return "a process the bus does not name";
  std::string path = link_target("/proc/" + std::to_string(pid) + "/exe");
  return "process " + std::to_string(pid) + (path.empty() ? "" : " " + path);
}

// Activates the running instance's action `launch` with `arguments`, sent to the connection
// that was checked rather than to the name, which could change hands meanwhile.
void hand_over(GtkApplication* application, GDBusConnection* bus, const std::string& owner,
               const std::vector<std::string>& arguments) {
  std::vector<const char*> texts;
  for (const auto& argument : arguments) texts.push_back(argument.c_str());
  texts.push_back(nullptr);
  GVariantBuilder parameter;
  g_variant_builder_init(&parameter, G_VARIANT_TYPE("av"));
  g_variant_builder_add(&parameter, "v", g_variant_new_strv(texts.data(), static_cast<gssize>(arguments.size())));
  // The desktop's startup id, as the application adds it to its own activations.
  GVariantBuilder platform;
  g_variant_builder_init(&platform, G_VARIANT_TYPE_VARDICT);
  G_APPLICATION_GET_CLASS(application)->add_platform_data(G_APPLICATION(application), &platform);
  g_dbus_connection_call(bus, owner.c_str(), g_application_get_dbus_object_path(G_APPLICATION(application)),
                         "org.gtk.Actions", "Activate", g_variant_new("(sava{sv})", "launch", &parameter, &platform),
                         nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
  // The activation is sent without waiting for an answer: it must leave before the process ends.
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

}  // namespace

std::string instance_id(std::string_view app_id, const std::string& data_dir, const std::string& default_dir) {
  std::string folder = canonical(data_dir);
  if (folder == canonical(default_dir)) return std::string(app_id);
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, folder.c_str(), static_cast<gssize>(folder.size()));
  std::string id = std::string(app_id) + ".Data_" + std::string(digest, 16);
  g_free(digest);
  return id;
}

std::string current_instance_id(std::string_view app_id) {
  gchar* default_dir = g_build_filename(g_get_home_dir(), ".local", "share", nullptr);
  std::string id = instance_id(app_id, g_get_user_data_dir(), default_dir);
  g_free(default_dir);
  return id;
}

Instance::Instance(const std::string& id, const std::vector<std::string>& arguments, LaunchReceiver receiver)
    : receiver_(std::move(receiver)) {
  if (!g_application_id_is_valid(id.c_str())) return;
  application_ = gtk_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  GSimpleAction* launch = g_simple_action_new("launch", G_VARIANT_TYPE_STRING_ARRAY);
  g_signal_connect(launch, "activate", G_CALLBACK(on_launch), this);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(launch));
  g_object_unref(launch);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(application_), nullptr, &error)) {
    // The bus refused the id: run alone, as without a bus.
    g_error_free(error);
    release();
    return;
  }
  if (!g_application_get_is_remote(G_APPLICATION(application_))) return;
  // Any process may take the name first; only a running instance of this program is given
  // the launch's addresses.
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_));
  std::string owner = bus ? name_owner(bus, id) : "";
  pid_t pid = owner.empty() ? 0 : connection_process(bus, owner);
  if (!runs_this_program(pid)) {
    std::fprintf(stderr, "Varnelle: %s holds the instance name %s and is not this program; running on its own\n",
                 describe_process(pid).c_str(), id.c_str());
    release();
    return;
  }
  remote_ = true;
  hand_over(application_, bus, owner, arguments);
}

Instance::~Instance() { release(); }

void Instance::release() {
  if (!application_) return;
  g_object_unref(application_);
  application_ = nullptr;
}

void Instance::on_launch(GSimpleAction*, GVariant* parameter, void* data) {
  auto* self = static_cast<Instance*>(data);
  std::vector<std::string> arguments;
  if (parameter && g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING_ARRAY)) {
    gsize count = 0;
    const gchar** texts = g_variant_get_strv(parameter, &count);
    for (gsize i = 0; i < count; ++i) arguments.emplace_back(texts[i]);
    g_free(texts);
  }
  if (self->receiver_) self->receiver_(std::move(arguments));
}

}  // namespace shell
