// The application's built-in configuration, as the shell reads it at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Host names the shell keeps for itself. Our bridge speaks script messages, not HTTP, but
// these names stay reserved so that no page can ever pose as the shell's own content.
inline constexpr std::string_view kBridgeHost = "ipc.localhost";
inline constexpr std::string_view kContentHost = "varnelle.localhost";
// The app scheme that serves the embedded assets, and the bridge's own scheme.
inline constexpr std::string_view kAppScheme = "varnelle";
inline constexpr std::string_view kBridgeScheme = "varnelle-ipc";
inline constexpr std::string_view kAppOrigin = "varnelle://localhost";

struct WindowConfig {
  std::string label;
  std::string content;  // asset path relative to the app scheme's root, e.g. "index.html"
  std::string title;
  double width = 800, height = 600;
  double min_width = 0, min_height = 0;
  bool decorations = true;
  bool transparent = false;
};

// One embedded file, Brotli-compressed.
struct Asset {
  std::string_view key;  // absolute path, e.g. "/index.html"
  std::span<const std::uint8_t> brotli;
};

// A permission allows and denies operations by name ("command:open_page", "window:close", …).
struct Permission {
  std::string name;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// A capability set grants permissions to web views by their own label, and only while
// they show the shell's own content.
struct Capability {
  std::string name;
  std::vector<std::string> webviews;
  std::vector<std::string> permissions;  // names of Permission entries
};

// The scripts of the child views each window keeps one spare of: a hidden view whose engine
// process already runs, taken over by the next child made with the same scripts.
struct SpareChild {
  bool enabled = false;
  std::string init_script;
  std::string frame_script;
  // How long after a spare is taken the next one is made at the latest; it is made as soon
  // as the page that took it has loaded. Long enough for that page to go first.
  unsigned replace_after_ms = 400;
};

// The chrome's picture kept between runs (shell/chrome_picture.h). Both scripts run in a world of
// their own in the window's view. The survey answers JSON text: {look, area: [x, y, width,
// height] of the page area, blank: whether the chrome shows nothing of the user's yet}; the
// watch posts the look to the handler varnelleLook at the start and whenever it changes.
struct ChromePictureConfig {
  std::string folder;  // empty: no picture is kept
  std::string survey_script;
  std::string watch_script;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string app_id;
  std::vector<WindowConfig> windows;
  std::string content_security_policy;
  std::string script_digest;                // "'sha256-…'" of the script the shell injects
  std::vector<Permission> permissions;
  std::vector<Capability> capability_sets;
  std::vector<std::string> capabilities;    // enabled capability sets, by name
  std::span<const Asset> assets;
  std::span<const std::uint8_t> window_icon_rgba;  // square, straight alpha, rows from the top
  int window_icon_size = 0;
  SpareChild spare_child;
  // Every child web view's engine process holds a display connection of its own, and a
  // display takes a few hundred clients in all: past this many child views no other is made,
  // so that the display never refuses one (0: no limit).
  std::size_t max_child_views = 0;
  bool sandbox_web_processes = true;
  ChromePictureConfig chrome_picture;  // where the machine can run the engine's sandbox
};

}  // namespace shell
