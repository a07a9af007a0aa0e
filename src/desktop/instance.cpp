#include "desktop/instance.h"

#include <gtk/gtk.h>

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

void hand_over(GtkApplication* application, const std::vector<std::string>& arguments) {
  std::vector<const char*> texts;
  for (const auto& argument : arguments) texts.push_back(argument.c_str());
  texts.push_back(nullptr);
  g_action_group_activate_action(G_ACTION_GROUP(application), "launch",
                                 g_variant_new_strv(texts.data(), static_cast<gssize>(arguments.size())));
  // The activation is sent without waiting for an answer: it must leave before the process ends.
  if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application)))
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
  remote_ = g_application_get_is_remote(G_APPLICATION(application_));
  if (remote_) hand_over(application_, arguments);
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
