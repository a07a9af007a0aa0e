// Helpers for the hostile-input and fault tests: driving the chrome as a user does, and the
// consistency checks that must hold whatever a page or a fault did.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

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

}  // namespace hostile
