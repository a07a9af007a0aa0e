#include "app/chrome_picture_scripts.h"

#include <glib.h>

namespace varnelle {
namespace {

// The chrome's look as the next start draws it from its stored settings: the interface scale
// and which bars are shown. Inline style and attributes only, so that no style is computed.
constexpr const char* kLook = R"js(() => {
  const bars = [".menu-bar", ".favorites-bar", ".command-bar", ".status-bar"]
    .map((selector) => (document.querySelector(selector)?.hidden ? "hidden" : "shown"));
  return [document.documentElement.style.getPropertyValue("--ui-scale") || "1", ...bars].join(" ");
})js";

std::string survey_script() {
  return std::string("JSON.stringify((() => { const look = ") + kLook + R"js(;
  const area = document.getElementById("viewport")?.getBoundingClientRect();
  const field = document.getElementById("address");
  const blank = !!field && field.value === "" && document.querySelectorAll("#tabs .tab").length === 1;
  return { look: look(), area: area ? [area.x, area.y, area.width, area.height] : null, blank };
})()))js";
}

std::string watch_script() {
  return std::string("(() => { const look = ") + kLook + R"js(;
  let last = null;
  const report = () => {
    const now = look();
    if (now === last) return;
    last = now;
    window.webkit.messageHandlers.varnelleLook.postMessage(now);
  };
  const start = () => {
    report();
    new MutationObserver(report).observe(document.documentElement,
      { attributes: true, attributeFilter: ["style", "hidden"], subtree: true });
  };
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start, { once: true });
  else start();
})();)js";
}

}  // namespace

shell::ChromePictureConfig chrome_picture_config() {
  g_autofree gchar* folder = g_build_filename(g_get_user_cache_dir(), "varnelle", nullptr);
  return {folder, survey_script(), watch_script()};
}

}  // namespace varnelle
