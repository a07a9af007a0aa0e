#include "app/startup.h"

#include "app/command_frame.h"
#include "app/config.h"
#include "app/lifetime.h"

namespace varnelle {

shell::Builder app_builder() {
  shell::Builder builder(app_config());
  builder.on_page_load(reset_pages).on_menu_activated(relay_shortcut).command_handler(dispatch_command);
  return builder;
}

}  // namespace varnelle
