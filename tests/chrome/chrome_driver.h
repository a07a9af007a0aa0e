// Drives the chrome document as its user does (fields, Enter, clicks) and reads back what
// the document shows; records what the page views are asked to load.
#pragma once

#include "spare/spare.h"

#include "harness.h"

#include <string>
#include <vector>

namespace chrome_testing {

using testing_support::Harness;
using testing_support::Json;
using namespace std::chrono_literals;

inline std::string js_text(const std::string& text) { return Json(text).dump(); }

// Types `text` into a field and submits its form the way Enter does.
inline void type_and_submit(Harness& h, const std::string& field, const std::string& text) {
  h.eval("const field = document.getElementById(" + js_text(field) + "); field.focus(); field.value = " +
         js_text(text) + "; field.dispatchEvent(new Event('input', {bubbles: true})); field.form.requestSubmit();");
}

inline void click(Harness& h, const std::string& selector) {
  h.eval("document.querySelector(" + js_text(selector) + ").click();");
}

inline std::string text_of(Harness& h, const std::string& selector) {
  return h.eval("return document.querySelector(" + js_text(selector) + ").textContent;").get<std::string>();
}

inline std::string value_of(Harness& h, const std::string& id) {
  return h.eval("return document.getElementById(" + js_text(id) + ").value;").get<std::string>();
}

inline bool hidden(Harness& h, const std::string& id) {
  return h.eval("return document.getElementById(" + js_text(id) + ").hidden;").get<bool>();
}

inline bool disabled(Harness& h, const std::string& id) {
  return h.eval("return document.getElementById(" + js_text(id) + ").disabled;").get<bool>();
}

inline std::string status(Harness& h) { return text_of(h, "#status"); }

// The tab strip: ids in strip order, and the selected one.
inline std::vector<int> tab_ids(Harness& h) {
  return h.eval("return [...document.querySelectorAll('#tabs .tab')].map(t => Number(t.dataset.id));")
      .get<std::vector<int>>();
}

inline int current_id(Harness& h) {
  return h.eval("return Number(document.querySelector('#tabs .tab.active').dataset.id);").get<int>();
}

inline std::string tab_label(Harness& h, int id) {
  return h.eval("return document.querySelector('#tabs [data-tab=\"" + std::to_string(id) + "\"]').title;")
      .get<std::string>();
}

inline void click_tab(Harness& h, int id) { click(h, "#tabs [data-tab=\"" + std::to_string(id) + "\"]"); }

inline void close_tab_button(Harness& h, int id) { click(h, "#tabs .tab[data-id=\"" + std::to_string(id) + "\"] .tab-close"); }

inline bool wait_current(Harness& h, int id) {
  return h.wait_js("document.querySelector('#tabs .tab.active')?.dataset.id === '" + std::to_string(id) + "'");
}

// Waits until the current tab shows a page whose title is `title`.
inline bool wait_caption(Harness& h, const std::string& title) {
  return h.wait_js("document.querySelector('#caption-title').textContent === " + js_text(title + " - Wanderpane"));
}

// Other tests' windows may share the display: a fully covered chrome counts as hidden to
// the engine, which then holds back animation frames and the page-state poll.
inline void raise_window(Harness& h) {
  if (GdkWindow* window = gtk_widget_get_window(h.window())) gdk_window_raise(window);
}

// Types an address, submits it and waits until its page (titled `title`) is shown.
inline bool browse(Harness& h, const std::string& address, const std::string& title) {
  raise_window(h);
  type_and_submit(h, "address", address);
  return wait_caption(h, title) && h.wait_js("document.querySelector('#status').textContent === 'Done'");
}

// Calls the event dispatcher of the shell's injected script, as a native event would.
inline std::string dispatch_js(const std::string& event, const Json& payload) {
  return "window[Symbol.for('varnelle.dispatch')](" + js_text(event) + ", " + payload.dump() + ");";
}

// The rectangle of #viewport in the chrome, rounded to whole pixels like a widget's bounds.
inline std::vector<int> viewport_rect(Harness& h) {
  return h.eval("const r = document.querySelector('#viewport').getBoundingClientRect();"
                "return [r.x, r.y, r.width, r.height].map(Math.round);")
      .get<std::vector<int>>();
}

inline std::vector<int> bounds(Harness& h, const std::string& label) {
  GtkAllocation a = h.allocation(label);
  return {a.x, a.y, a.width, a.height};
}

// The page views that exist, by label.
inline std::vector<std::string> page_views(Harness& h) {
  std::vector<std::string> labels;
  for (const auto& [label, view] : h.app().views())
    if (label.starts_with("page-")) labels.push_back(label);
  return labels;
}

// Every main-frame navigation any page view is asked to make, as the engine sees it,
// including the first load of a view that is being created.
// Navigations away from the loopback server are stopped before they reach the network.
class NavigationRecorder {
 public:
  explicit NavigationRecorder(std::string allowed_prefix = "http://127.0.0.1:") : allowed_(std::move(allowed_prefix)) {
    signal_ = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    hook_ = g_signal_add_emission_hook(signal_, 0, &NavigationRecorder::on_decide, this, nullptr);
  }
  ~NavigationRecorder() { g_signal_remove_emission_hook(signal_, hook_); }
  NavigationRecorder(const NavigationRecorder&) = delete;
  NavigationRecorder& operator=(const NavigationRecorder&) = delete;

  const std::vector<std::string>& uris() const { return uris_; }

 private:
  static gboolean on_decide(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
    auto* self = static_cast<NavigationRecorder*>(data);
    if (count < 3) return TRUE;
    auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&values[0]));
    auto type = static_cast<WebKitPolicyDecisionType>(g_value_get_enum(&values[2]));
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return TRUE;
    // The chrome's own view navigates too; only page views count.
    if (g_object_get_data(G_OBJECT(view), "varnelle-recorder-skip")) return TRUE;
    // Nor does a window's spare view starting on its empty document.
    if (shell::is_spare(view)) return TRUE;
    auto* decision = WEBKIT_NAVIGATION_POLICY_DECISION(g_value_get_object(&values[1]));
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The chrome's own document, also when the recorder was made before the chrome view.
    if (!uri || std::string_view(uri).starts_with("varnelle://")) return TRUE;
    self->uris_.push_back(uri);
    // Decided here, the page host's own later decision has no effect.
    if (!std::string_view(uri).starts_with(self->allowed_)) webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
  }

  std::string allowed_;
  guint signal_ = 0;
  gulong hook_ = 0;
  std::vector<std::string> uris_;
};

// Marks the chrome's web view so that the recorder leaves its navigations out.
inline void skip_chrome_navigations(Harness& h) {
  g_object_set_data(G_OBJECT(h.native("shell")), "varnelle-recorder-skip", GINT_TO_POINTER(1));
}

}  // namespace chrome_testing
