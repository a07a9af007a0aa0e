#include "app/startup.h"

#include "app/command_frame.h"
#include "app/config.h"
#include "app/lifetime.h"
#include "pages/downloads.h"

namespace varnelle {

shell::Builder app_builder() {
  shell::Builder builder(app_config());
  builder.on_page_load(reset_pages).on_menu_activated(relay_shortcut).command_handler(dispatch_command);
  builder.on_download(relay_download);
  return builder;
}

}  // namespace varnelle
