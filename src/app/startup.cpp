/*
 * Makes the builder from the configuration, chains the hooks onto it, moves the launch's addresses
 * in and returns it; nothing is started here.
 */
#include "app/startup.h"

#include "app/command_frame.h"
#include "app/config.h"
#include "app/desktop_hooks.h"
#include "app/lifetime.h"
#include "pages/download_policy.h"

namespace varnelle {

shell::Builder app_builder(std::vector<std::string> addresses) {
  shell::Builder builder(app_config());
  builder.on_page_load(reset_pages).on_menu_activated(relay_shortcut).command_handler(dispatch_command);
  builder.on_download(relay_download);
  builder.arguments(std::move(addresses)).on_activated(announce_launch).on_close_request(ask_chrome_to_close);
  return builder;
}

}  // namespace varnelle
