// Helpers for the hostile-input and fault tests: driving the chrome as a user does, and the
// consistency checks that must hold whatever a page or a fault did.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "private_display.h"

namespace hostile {

using testing_support::Harness;
using testing_support::Json;
using testing_support::Response;
using namespace std::chrono_literals;
using testing_support::PrivateDisplay;

inline std::string label(int id) { return "page-" + std::to_string(id); }

inline std::string engine_uri(Harness& h, const std::string& view_label) {
  WebKitWebView* view = h.native(view_label);
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri ? uri : "";
}

// Types the address into the chrome's address field and submits it, as a user does.
inline void type_address(Harness& h, const std::string& address) {
  h.eval("const field = document.getElementById('address'); field.focus(); field.value = " + Json(address).dump() +
         "; document.getElementById('address-form').requestSubmit();");
}

// Waits until the page view exists, has finished loading and shows `uri`.
inline bool wait_loaded(Harness& h, int id, const std::string& uri, std::chrono::milliseconds timeout = 10s) {
  return h.wait_until([&] {
    WebKitWebView* view = h.native(label(id));
    return view && !webkit_web_view_is_loading(view) && engine_uri(h, label(id)) == uri;
  }, timeout);
}

// The chrome's tab strip: ids of the tab entries and of the selected one.
inline Json tab_strip(Harness& h) {
  return h.eval(R"js(
    const tabs = [...document.querySelectorAll('#tabs .tab')];
    return {ids: tabs.map(t => Number(t.dataset.id)),
            active: tabs.filter(t => t.classList.contains('active')).map(t => Number(t.dataset.id))};
  )js");
}

// The registry holds the chrome and page views of open tabs only; the strip has exactly one
// selected tab; the chrome still answers a command.
inline ::testing::AssertionResult consistent(Harness& h) {
  Json strip = tab_strip(h);
  if (!strip.is_object()) return ::testing::AssertionFailure() << "the chrome did not answer";
  std::set<std::string> tabs;
  for (const Json& id : strip["ids"]) tabs.insert(label(id.get<int>()));
  if (strip["active"].size() != 1) return ::testing::AssertionFailure() << "selected tabs: " << strip["active"].dump();
  bool chrome = false;
  for (const auto& [view_label, view] : h.app().views()) {
    if (view_label == "shell") chrome = true;
    else if (!tabs.count(view_label)) return ::testing::AssertionFailure() << "unexpected view " << view_label;
  }
  if (!chrome) return ::testing::AssertionFailure() << "the chrome view is gone";
  Json answer = h.invoke("page_state", {{"id", 4000000000u}});
  if (answer != Json{{"error", "That tab is closed."}}) return ::testing::AssertionFailure() << "page_state: " << answer.dump();
  return ::testing::AssertionSuccess();
}

// Closes whatever native menu the shell shows; answers whether one was showing.
inline bool close_menu(Harness& h) {
  GtkMenu* menu = h.app().showing_menu();
  if (!menu) return false;
  gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
  h.wait_until([&] { return h.app().showing_menu() == nullptr; }, 5s);
  return true;
}

// ---- real input (XTest) on the test's own display ----------------------------------------

inline bool xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  std::string program = "xdotool";
  argv.push_back(program.data());
  for (auto& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  gint status = -1;
  gboolean ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                              &status, nullptr);
  return ran && g_spawn_check_wait_status(status, nullptr);
}

// A point of a view's document (CSS pixels, one to a screen pixel here) on the screen.
inline GdkPoint view_point(Harness& h, const std::string& view_label, double x, double y) {
  int left = 0, top = 0;
  gdk_window_get_origin(gtk_widget_get_window(h.window()), &left, &top);
  GtkAllocation view = view_label == "shell" ? GtkAllocation{} : h.allocation(view_label);
  return {left + view.x + static_cast<int>(x), top + view.y + static_cast<int>(y)};
}

// The centre of an element of a view's document, on the screen.
inline GdkPoint on_screen(Harness& h, const std::string& view_label, const std::string& selector) {
  Json box = h.eval(view_label, "const r = document.querySelector(" + Json(selector).dump() +
                                    ").getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];");
  if (!box.is_array()) return view_point(h, view_label, 0, 0);
  return view_point(h, view_label, box[0].get<double>(), box[1].get<double>());
}

// Moves the real pointer onto the point, from one pixel beside it so that it really moves.
inline bool pointer_to(GdkPoint point) {
  return xdotool({"mousemove", std::to_string(point.x - 1), std::to_string(point.y)}) &&
         xdotool({"mousemove", std::to_string(point.x), std::to_string(point.y)});
}

// Brings the pointer over an element of a page view and waits until the page sees it there:
// only then does a press land in the page view and not in the chrome under it.
inline ::testing::AssertionResult hover_page(Harness& h, const std::string& view_label, const std::string& selector) {
  gdk_window_raise(gtk_widget_get_window(h.window()));
  h.eval(view_label, "window.__hovered = false; const target = document.querySelector(" + Json(selector).dump() +
                         "); addEventListener('mousemove', (e) => { if (target.contains(e.target)) window.__hovered = true; });");
  if (!pointer_to(on_screen(h, view_label, selector))) return ::testing::AssertionFailure() << "xdotool failed";
  if (!h.wait_js(view_label, "window.__hovered", 5s)) return ::testing::AssertionFailure() << "the pointer never reached " << selector;
  return ::testing::AssertionSuccess();
}

// A real click of `button` on an element of a page view.
inline ::testing::AssertionResult click_page(Harness& h, const std::string& view_label, const std::string& selector,
                                             int button = 1) {
  if (auto hovered = hover_page(h, view_label, selector); !hovered) return hovered;
  if (!xdotool({"click", std::to_string(button)})) return ::testing::AssertionFailure() << "xdotool failed";
  return ::testing::AssertionSuccess();
}

// A real click on an element of the chrome, once the chrome has seen the pointer over it.
inline ::testing::AssertionResult click_chrome(Harness& h, const std::string& selector) {
  gdk_window_raise(gtk_widget_get_window(h.window()));
  h.eval("window.__hovered = false; const target = document.querySelector(" + Json(selector).dump() +
         "); addEventListener('mousemove', (e) => { if (target.contains(e.target)) window.__hovered = true; });");
  if (!pointer_to(on_screen(h, "shell", selector))) return ::testing::AssertionFailure() << "xdotool failed";
  if (!h.wait_js("window.__hovered", 5s)) return ::testing::AssertionFailure() << "the pointer never reached " << selector;
  if (!xdotool({"click", "1"})) return ::testing::AssertionFailure() << "xdotool failed";
  return ::testing::AssertionSuccess();
}

// Real keys (xdotool's names, "ctrl+t") to the chrome, which gets the keyboard first.
inline bool chrome_keys(Harness& h, const std::string& keys) {
  gtk_widget_grab_focus(GTK_WIDGET(h.native("shell")));
  h.pump(20ms);
  return xdotool({"key", "--clearmodifiers", keys});
}

inline int tab_count(Harness& h) { return static_cast<int>(tab_strip(h)["ids"].size()); }

inline std::string status_text(Harness& h) {
  Json text = h.eval("return document.getElementById('status').textContent;");
  return text.is_string() ? text.get<std::string>() : "";
}

}  // namespace hostile
