// One running instance per data folder: the application registers its id on the session bus,
// and a later launch for the same folder hands its arguments to the running one and ends.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GtkApplication GtkApplication;
typedef struct _GSimpleAction GSimpleAction;
typedef struct _GVariant GVariant;

namespace shell {

// The id of the instance that keeps `data_dir`: `app_id` itself for the default folder, else
// `app_id` + ".Data_" + 16 hex digits of the SHA-256 of the folder's canonical path, so that
// two folders are two instances and the same folder reached two ways is one.
std::string instance_id(std::string_view app_id, const std::string& data_dir, const std::string& default_dir);

// The instance id for the data folder the engine uses in this process.
std::string current_instance_id(std::string_view app_id);

// A later launch's arguments, as the running instance receives them.
using LaunchReceiver = std::function<void(std::vector<std::string> arguments)>;

class Instance {
 public:
  // Registers `id`. When a running instance of this program (the same executable) already
  // holds it, hands over `arguments` and the instance is remote; when another program holds
  // it, says so on standard error and runs alone, as without a session bus.
  Instance(const std::string& id, const std::vector<std::string>& arguments, LaunchReceiver receiver);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool remote() const { return remote_; }
  // Null when this process runs without an application object (the id could not be used).
  GtkApplication* application() const { return application_; }
  // Gives the id up at once, so that a launch from now on starts a process of its own.
  void release();

 private:
  static void on_launch(GSimpleAction*, GVariant* parameter, void* self);

  GtkApplication* application_ = nullptr;
  LaunchReceiver receiver_;
  bool remote_ = false;
};

}  // namespace shell
