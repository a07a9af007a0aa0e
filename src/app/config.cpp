/*
 * Assembles the shell's configuration as one value: the window, the content policy, permissions,
 * the chrome's capability set and the embedded assets. The permission list and the capability set
 * are both generated from the command table, so a new row is declared and granted without an edit
 * here. The set refers to permissions by name, so both functions must build the same names.
 */
#include "app/config.h"

#include "app/assets.h"
#include "app/chrome_picture_scripts.h"
#include "app/command_frame.h"
#include "pages/chrome_label.h"
#include "pages/page_view.h"
#include "shell/injected_script.h"

namespace varnelle {
namespace {

// The capability set that grants the chrome its commands and shell operations.
constexpr const char* kChromeCapability = "shell";

std::string content_security_policy() {
  // A connect-src replaces default-src for connections, so 'self' is repeated beside the bridge's
  // two forms, its own scheme and http. Without 'unsafe-inline', inline scripts in the chrome
  // document do not run.
  return "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self' " +
         std::string(shell::kBridgeScheme) + ": http://" + std::string(shell::kBridgeHost);
}

// One permission that allows and one that denies each command of the table by itself, then
// the shell operations the chrome uses.
std::vector<shell::Permission> permissions() {
  std::vector<shell::Permission> list;
  for (const Command& command : commands()) {
    std::string name(command.name);
    // For "page_state" this pair is "allow-page_state" and "deny-page_state", both about
    // "command:page_state".
    list.push_back({"allow-" + name, {"command:" + name}, {}});
    list.push_back({"deny-" + name, {}, {"command:" + name}});
  }
  list.push_back({"event:default", {"event:listen", "event:unlisten"}, {}});
  list.push_back({"menu:default", {"menu:create", "menu:popup", "menu:release"}, {}});
  list.push_back({"window:chrome",
                  {"window:close", "window:minimize", "window:toggle_maximize", "window:is_maximized",
                   "window:start_dragging", "window:toggle_fullscreen", "window:is_fullscreen"},
                  {}});
  return list;
}

shell::Capability chrome_capability() {
  shell::Capability shell_set{kChromeCapability, {kChromeLabel}, {}};
  // Takes only the "allow-" names; the "deny-" entries stay declared but are not part of this set.
  for (const Command& command : commands()) shell_set.permissions.push_back("allow-" + std::string(command.name));
  shell_set.permissions.insert(shell_set.permissions.end(), {"event:default", "menu:default", "window:chrome"});
  return shell_set;
}

}  // namespace

shell::Config app_config() {
  shell::Config config;
  config.product_name = "Varnelle";
  config.version = "0.1.0";
  config.app_id = "org.varnelle.Browser";
  shell::WindowConfig window;
  window.label = kChromeLabel;
  window.content = "index.html";
  window.title = "Varnelle";
  window.width = 1160.0;
  window.height = 760.0;
  window.min_width = 460.0;
  window.min_height = 440.0;
  window.decorations = false;
  window.transparent = true;
  config.windows.push_back(window);
  config.content_security_policy = content_security_policy();
  config.script_digest = shell::injected_script_digest();
  config.permissions = permissions();
  config.capability_sets = {chrome_capability()};
  // Refers by name to the set defined in capability_sets, hence the shared constant.
  config.capabilities = {kChromeCapability};
  config.assets = assets::chrome_files();
  config.window_icon_rgba = assets::window_icon();
  config.window_icon_size = 32;
  config.spare_child = {true, std::string(context_menu_script()), page_frame_script()};
  config.max_child_views = kPageViewLimit;
  config.chrome_picture = chrome_picture_config();
  return config;
}

}  // namespace varnelle
