// Helpers shared by the chrome feature tests: loading pages as a user would, opening and
// reading the shell's native popup menus, and filling the chrome's local storage.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "menus.h"
#include "private_display.h"

namespace features {

using testing_support::Harness;
using testing_support::Json;
using namespace std::chrono_literals;
using testing_support::PrivateDisplay;
using testing_support::end_with_parent;
using testing_support::has_item;
using testing_support::item;
using testing_support::labels_of;
using testing_support::MenuEntry;
using testing_support::read_menu;

// Serves /<name> as a page titled `name`; "/untitled…" paths get a page without a title.
inline void serve_pages(Harness& h) {
  h.server().route("/", [](const std::string& path, const std::string&) {
    if (path.starts_with("/untitled"))
      return testing_support::Response{200, "text/html", "<!doctype html><html><body>no title</body></html>"};
    return testing_support::Response{200, "text/html", testing_support::page(path.substr(1), "page " + path)};
  });
}

// "/slow": a page that never answers, so that its tab stays loading.
inline void serve_slow(Harness& h) {
  h.server().route("/slow", [](auto&, auto&) {
    testing_support::Response answer;
    answer.never = true;
    return answer;
  });
}

inline std::string text_of(Harness& h, const std::string& selector) {
  Json value = h.eval("return document.querySelector(" + Json(selector).dump() + ")?.textContent ?? null;");
  return value.is_string() ? value.get<std::string>() : "";
}

inline std::string caption(Harness& h) { return text_of(h, "#caption-title"); }

// Types the address into the address field and submits it; waits until the page has
// loaded and the chrome shows the expected caption.
inline bool load(Harness& h, const std::string& address, const std::string& expected_caption) {
  h.eval("const field = document.querySelector('#address'); field.focus(); field.value = " + Json(address).dump() +
         "; document.querySelector('#address-form').requestSubmit();");
  return h.wait_js("document.querySelector('#caption-title').textContent === " + Json(expected_caption).dump() +
                   " && document.querySelector('#status').textContent === 'Done'");
}

// Counts the chrome's web process ending: the engine's crash on a removed focused field.
struct CrashWatch {
  explicit CrashWatch(Harness& h) {
    g_signal_connect(h.native("shell"), "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                       ++*static_cast<int*>(data);
                     }),
                     &ended);
  }
  int ended = 0;
};

inline void click(Harness& h, const std::string& selector) {
  h.eval("document.querySelector(" + Json(selector).dump() + ").click();");
}

inline int tab_count(Harness& h) { return h.eval("return document.querySelectorAll('#tabs .tab').length;").get<int>(); }

inline bool new_tab(Harness& h) {
  int before = tab_count(h);
  click(h, "#new-tab");
  return h.wait_until([&] { return tab_count(h) == before + 1; });
}

// The labels of the tab strip, left to right.
inline Json tab_labels(Harness& h) {
  return h.eval("return [...document.querySelectorAll('#tabs .tab-select span')].map(s => s.textContent);");
}

inline Json current_tab_label(Harness& h) {
  return h.eval("return document.querySelector('#tabs .tab.active .tab-select span')?.textContent ?? null;");
}

inline GtkMenu* wait_menu(Harness& h) {
  h.wait_until([&] { return h.app().showing_menu() != nullptr && gtk_widget_get_visible(GTK_WIDGET(h.app().showing_menu())); }, 5s);
  return h.app().showing_menu();
}

// Opens the menu of a button the way a click does, and answers what it shows.
inline std::vector<MenuEntry> open_menu(Harness& h, const std::string& selector) {
  click(h, selector);
  GtkMenu* menu = wait_menu(h);
  if (!menu) {
    ADD_FAILURE() << "no menu opened for " << selector;
    return {};
  }
  return read_menu(menu);
}

// Closes the menu being shown without a choice and waits until the chrome let go of it.
inline void dismiss_menu(Harness& h) {
  if (GtkMenu* menu = h.app().showing_menu()) gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
  h.wait_until([&] { return h.app().showing_menu() == nullptr; }, 5s);
  h.wait_js("!document.querySelector('[data-menu][aria-expanded=true], body[aria-expanded=true]')", 5s);
}

// Chooses the item with this label in the menu being shown.
inline bool choose(Harness& h, const std::string& label) {
  GtkMenu* menu = h.app().showing_menu();
  if (!menu) return false;
  MenuEntry chosen = item(read_menu(menu), label);
  if (!chosen.widget) {
    dismiss_menu(h);
    return false;
  }
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), chosen.widget, TRUE);
  h.wait_until([&] { return h.app().showing_menu() == nullptr; }, 5s);
  // The chrome takes another menu only once it has let go of this one.
  return h.wait_js("!document.querySelector('[data-menu][aria-expanded=true], body[aria-expanded=true]')", 5s);
}

// The items of the sub-menu under the item with this label, in the menu being shown.
inline std::vector<MenuEntry> submenu_items(Harness& h, const std::string& label) {
  GtkMenu* menu = h.app().showing_menu();
  if (!menu) return {};
  MenuEntry parent = item(read_menu(menu), label);
  GtkWidget* submenu = parent.widget ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(parent.widget)) : nullptr;
  if (!submenu) {
    if (parent.widget) ADD_FAILURE() << "\"" << label << "\" has no sub-menu";
    return {};
  }
  return read_menu(GTK_MENU(submenu));
}

// Opens the sub-menu under `parent_label` as the keyboard does (select it, then activate), and
// chooses the item with this label in it.
inline bool choose_in_submenu(Harness& h, const std::string& parent_label, const std::string& label) {
  GtkMenu* menu = h.app().showing_menu();
  if (!menu) return false;
  MenuEntry parent = item(read_menu(menu), parent_label);
  GtkWidget* submenu = parent.widget ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(parent.widget)) : nullptr;
  if (!submenu) {
    dismiss_menu(h);
    return false;
  }
  gtk_menu_shell_select_item(GTK_MENU_SHELL(menu), parent.widget);
  g_signal_emit_by_name(menu, "activate-current", FALSE);
  if (!h.wait_until([&] { return gtk_widget_get_visible(submenu); }, 5s)) {
    ADD_FAILURE() << "the sub-menu of \"" << parent_label << "\" did not open";
    dismiss_menu(h);
    return false;
  }
  MenuEntry chosen = item(read_menu(GTK_MENU(submenu)), label);
  if (!chosen.widget) {
    dismiss_menu(h);
    return false;
  }
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(submenu), chosen.widget, TRUE);
  h.wait_until([&] { return h.app().showing_menu() == nullptr; }, 5s);
  return h.wait_js("!document.querySelector('[data-menu][aria-expanded=true], [aria-haspopup][aria-expanded=true], "
                   "body[aria-expanded=true]')", 5s);
}

// The item with this label in the menu that a click on `selector` opens, read as it opened.
inline MenuEntry menu_item(Harness& h, const std::string& selector, const std::string& label) {
  MenuEntry found = item(open_menu(h, selector), label);
  dismiss_menu(h);
  return found;
}

inline bool open_and_choose(Harness& h, const std::string& selector, const std::string& label) {
  return !open_menu(h, selector).empty() && choose(h, label);
}

// Tools › "Delete browsing history…" with exactly the chosen boxes ticked ("history",
// "cookies", "cache", "downloads"), then Delete; answers the panel's word once it has one.
inline std::string delete_browsing_data(Harness& h, const std::vector<std::string>& chosen) {
  if (!open_and_choose(h, ".menu-bar [data-menu=tools]", "Delete browsing history…")) return "";
  if (!h.wait_js("!document.querySelector('#delete-data-panel').hidden")) return "";
  h.eval("const chosen = " + Json(chosen).dump() + ";"
         "for (const box of document.querySelectorAll('#delete-data-panel input[type=checkbox]'))"
         "  box.checked = chosen.includes(box.id.replace('delete-', ''));"
         "document.querySelector('#delete-data-result').textContent = '';"
         "document.querySelector('#delete-data-run').click();");
  auto word = [&] { return text_of(h, "#delete-data-result"); };
  h.wait_until([&] { return !word().empty() && word() != "Deleting…"; });
  return word();
}

// Fills the chrome's local storage up to its quota, so that the next write of a new
// value is refused by the engine. The records named go first, in the same turn of the
// chrome's script, so that none of its own writes lands between the two.
inline void fill_local_storage(Harness& h, const std::vector<std::string>& removed_first = {}) {
  Json stored = h.eval(R"js(
    for (const key of )js" + Json(removed_first).dump() + R"js() localStorage.removeItem(key);
    let size = 1 << 20, n = 0;
    for (let round = 0; round < 400 && size >= 1; round++) {
      try { localStorage.setItem("fill" + n, "x".repeat(size)); n++; }
      catch { size = Math.floor(size / 2); }
    }
    try { localStorage.setItem("probe", "x"); return "not full"; } catch { return n; }
  )js");
  ASSERT_TRUE(stored.is_number()) << stored;
}

}  // namespace features

namespace features {

// The chrome's clock reads `globalThis.clockNow` from the document's start on, 11 March 2026,
// a Wednesday, at 15:00 local time until a test moves it.
inline void fix_the_clock(Harness& h) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(h.native("shell"));
  WebKitUserScript* script = webkit_user_script_new(
      "globalThis.clockNow = new Date(2026, 2, 11, 15, 0).getTime(); Date.now = () => globalThis.clockNow;",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// Runs xdotool against the test's display; answers whether it succeeded.
inline bool xdotool(const std::string& arguments) {
  std::string command = "xdotool " + arguments;
  int status = 0;
  if (!g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr)) return false;
  return g_spawn_check_wait_status(status, nullptr);
}

// The centre of an element of the chrome in screen pixels (the window sits at the origin).
inline std::pair<int, int> screen_centre(Harness& h, const std::string& selector) {
  Json c = h.eval("const r = document.querySelector(" + Json(selector).dump() +
                  ").getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];");
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(h.window()), &x, &y);
  return {x + c[0].get<int>(), y + c[1].get<int>()};
}

// A real pointer click (button 1 or 3) at an element's centre.
inline bool real_click(Harness& h, const std::string& selector, int button = 1) {
  gdk_display_sync(gdk_display_get_default());
  auto [x, y] = screen_centre(h, selector);
  bool done = xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " + std::to_string(button));
  h.pump(50ms);
  return done;
}

}  // namespace features

namespace features {

// Real key presses (xdotool's key names, "ctrl+f", "shift+F3", "Escape") to the focused window.
inline bool press_keys(const std::string& keys) {
  bool done = xdotool("key --clearmodifiers " + keys);
  return done;
}

// Waits until the window manager has given the window the keyboard and the chrome has laid
// itself out at the window's size.
inline bool window_active(Harness& h) {
  if (!h.wait_until([&] { return gtk_window_is_active(GTK_WINDOW(h.window())); }, 10s)) return false;
  return h.wait_until([&] {
    GtkAllocation a = h.allocation("shell");
    return h.eval("return [innerWidth, innerHeight];") == Json({a.width, a.height});
  }, 10s);
}

// A real click at the centre of an element inside a page view.
inline bool real_click_in_page(Harness& h, const std::string& label, const std::string& selector, int button = 1) {
  Json c = h.eval(label, "const r = document.querySelector(" + Json(selector).dump() +
                             ").getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];");
  if (!c.is_array()) return false;
  GtkAllocation page = h.allocation(label);
  // The page's own pixels grow with its zoom.
  double zoom = webkit_web_view_get_zoom_level(h.native(label));
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(h.window()), &x, &y);
  x += page.x + static_cast<int>(c[0].get<int>() * zoom);
  y += page.y + static_cast<int>(c[1].get<int>() * zoom);
  // The display has the view where GTK put it before the pointer goes there.
  gdk_display_sync(gdk_display_get_default());
  // From one pixel aside, so that the pointer really moves onto the page before the press.
  bool done = xdotool("mousemove " + std::to_string(x - 1) + " " + std::to_string(y)) &&
              xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " + std::to_string(button));
  h.pump(50ms);
  return done;
}

// The chrome's page area, in the window's coordinates: x, y, width, height.
inline Json viewport_rect(Harness& h) {
  return h.eval("const r = document.querySelector('#viewport').getBoundingClientRect();"
                "return [Math.round(r.x), Math.round(r.y), Math.round(r.width), Math.round(r.height)];");
}

// The page view is shown and lies exactly over the chrome's page area: the chrome has placed
// it there.
inline bool page_placed_over_area(Harness& h, const std::string& label) {
  return h.wait_until([&] {
    Json area = viewport_rect(h);
    GtkAllocation a = h.allocation(label);
    GtkWidget* view = GTK_WIDGET(h.native(label));
    bool shown = view && gtk_widget_get_mapped(view) && gdk_window_is_viewable(gtk_widget_get_window(view));
    return shown && area == Json({a.x, a.y, a.width, a.height});
  }, 5s);
}

}  // namespace features
