// The command table: every command the chrome can call, one row each. A new command is one
// row here (its runner beside the code it drives), a wrapper in ui/src/shell.js and a section
// in docs/bridge.md; the access rules and the dispatch follow from the row.
#include "app/browsing_data.h"
#include "app/command_frame.h"
#include "app/command_rows.h"
#include "app/desktop_hooks.h"
#include "app/download_command.h"
#include "app/favorites_file.h"
#include "app/normal_end.h"
#include "app/suggestions_command.h"
#include "pages/find.h"
#include "pages/navigation.h"
#include "pages/page_source.h"
#include "pages/page_view.h"
#include "pages/permissions.h"

namespace varnelle {
namespace {

CommandTask refused(std::string why) { co_return shell::fail(std::move(why)); }

// The page view goes into the window of the view that asked for it. A load is the user's own
// unless the chrome says it is not (a restored session's tab).
// A tab opened on another tab's page source names that tab instead of an address.
// A restored tab brings its back and forward history with it.
CommandTask open_in_callers_window(shell::App& app, const shell::Call& call, TabId id, std::optional<std::string> url,
                                   std::optional<bool> user, std::optional<TabId> source, std::string history) {
  if (source) return open_source_page(app, call.caller, id, *source);
  if (!url) return refused("invalid args `url` for command `open_page`: missing required key");
  return open_page(app, call.caller, id, std::move(*url), user.value_or(true), std::move(history));
}

CommandTask navigate(shell::App& app, TabId id, Navigation action, std::optional<std::string> url,
                     std::optional<double> zoom, std::optional<bool> user) {
  return navigate_page(app, id, action, std::move(url), zoom, user.value_or(true));
}

// Only queues the close: from then on the view is gone from the lookup.
Answer close_page(shell::App& app, TabId id) {
  auto page = get_page(app, id);
  if (!page) return shell::Failure{page.error()};
  if (auto closed = app.close(page.value()); !closed) return shell::Failure{closed.error()};
  return std::string("null");
}

// The chrome's own view is the caller: its presses count as much as the page view's.
Answer pointer_state_for_caller(shell::App& app, const shell::Call& call, TabId id) {
  return pointer_state(app, id, *call.caller);
}

}  // namespace

std::span<const Command> commands() {
  using namespace arg;
  static const Command table[] = {
      task("open_page", open_in_callers_window, tab_id("id"), optional_address("url"), optional_flag("user"),
           optional_tab_id("source"), optional_text("history")),
      task("navigate_page", navigate, tab_id("id"), action("action"), optional_address("url"), optional_zoom("zoom"),
           optional_flag("user")),
      task("page_state", page_state, tab_id("id")),
      task("present_page", present_page, optional_tab_id("id"), viewport("viewport")),
      on_gui_thread("close_page", close_page, tab_id("id")),
      // The engine's permission requests wait on the GUI thread.
      on_gui_thread("answer_permission", answer_permission, tab_id("id"), request_id("request"), flag("allow")),
      // The views' presses and releases are recorded on the GUI thread.
      on_gui_thread("pointer_state", pointer_state_for_caller, tab_id("id")),
      // The downloads are GUI-thread objects; "open" and "show" answer once the desktop has.
      on_gui_thread("download", run_download, download_id("id"), download_action("action")),
      on_gui_thread("take_launches", take_launches),
      on_gui_thread("record_normal_end", record_normal_end),
      on_gui_thread("take_normal_end", take_normal_end),
      task("find_in_page", find_in_page, tab_id("id"), find_action("action"), optional_text("text")),
      // The file chooser is a GUI-thread object; the answer comes once the user has closed it.
      on_gui_thread("favorites_file", run_favorites_file, favorites_file_action("action"), optional_text("text")),
      // The engine's website data and the downloads are GUI-thread objects; the answer comes
      // once the engine has deleted what was chosen.
      on_gui_thread("delete_browsing_data", run_delete_browsing_data, flag("cookies"), flag("cache"), flag("downloads")),
      // The list is a GTK window over the caller's.
      on_gui_thread("suggestions", show_suggestions, optional_suggestions("list")),
  };
  return table;
}

}  // namespace varnelle
