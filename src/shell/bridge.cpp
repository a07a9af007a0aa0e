// The command bridge: script messages from the shell's own web views, checked against the
// access rules before anything else, then routed to the command handler or the shell.
#include <atomic>
#include <climits>
#include <cstdint>
#include <string>

#include "shell/app_impl.h"
#include "shell/window.h"

namespace shell {
namespace {

class BridgeReply final : public Reply {
 public:
  BridgeReply(std::shared_ptr<GuiQueue> gui, WebKitScriptMessageReply* reply, JSCContext* context)
      : gui_(std::move(gui)), reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~BridgeReply() override {
    if (!answered_.exchange(true)) send(false, "The call ended without an answer.");
    auto* reply = reply_;
    auto* context = context_;
    auto released = gui_->post([reply, context] { webkit_script_message_reply_unref(reply); g_object_unref(context); });
    (void)released;  // once the loop has ended, nothing is left to answer
  }
  void resolve(std::string json_text) override {
    if (!answered_.exchange(true)) send(true, std::move(json_text));
  }
  void reject(std::string message) override {
    if (!answered_.exchange(true)) send(false, std::move(message));
  }

 private:
  void send(bool success, std::string text) {
    auto* reply = webkit_script_message_reply_ref(reply_);
    auto* context = JSC_CONTEXT(g_object_ref(context_));
    auto queued = gui_->post([reply, context, success, text = std::move(text)] {
      if (success) {
        // The answer travels as its JSON text and the injected script parses it: the engine's
        // own transport of objects does not keep the members in the order the command wrote.
        JSCValue* value = jsc_value_new_string(context, text.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
      } else {
        webkit_script_message_reply_return_error_message(reply, text.c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
    (void)queued;
  }

  std::shared_ptr<GuiQueue> gui_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

std::string string_property(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string text;
  if (jsc_value_is_string(value)) {
    char* s = jsc_value_to_string(value);
    text = s;
    g_free(s);
  }
  g_object_unref(value);
  return text;
}

// Members of a payload as the bridge reads them: a member of any other type counts as absent,
// so a malformed call is refused instead of throwing through the engine's callback.
std::string text_member(const nlohmann::json& payload, const char* key) {
  if (!payload.is_object()) return {};
  auto found = payload.find(key);
  return found != payload.end() && found->is_string() ? found->get<std::string>() : std::string();
}

int int_member(const nlohmann::json& payload, const char* key) {
  if (!payload.is_object()) return 0;
  auto found = payload.find(key);
  if (found == payload.end() || !found->is_number_integer()) return 0;
  auto n = found->get<std::int64_t>();
  return n >= INT_MIN && n <= INT_MAX ? static_cast<int>(n) : 0;
}

// Bridge operation names as the access rules know them.
std::string operation_name(const std::string& op, const nlohmann::json& payload) {
  if (op == "command") return "command:" + text_member(payload, "command");
  if (op == "event.listen") return "event:listen";
  if (op == "event.unlisten") return "event:unlisten";
  if (op == "menu.create") return "menu:create";
  if (op == "menu.popup") return "menu:popup";
  if (op == "menu.release") return "menu:release";
  if (op == "window.minimize") return "window:minimize";
  if (op == "window.toggleMaximize") return "window:toggle_maximize";
  if (op == "window.isMaximized") return "window:is_maximized";
  if (op == "window.close") return "window:close";
  if (op == "window.startDragging") return "window:start_dragging";
  return {};
}

bool is_own_content(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  std::string_view prefix = kAppOrigin;
  return uri && std::string_view(uri).starts_with(prefix) && std::string_view(uri).substr(prefix.size()).starts_with("/");
}

MenuPosition menu_position(const nlohmann::json& position) {
  MenuPosition result;
  if (position.is_object() && position.contains("x") && position["x"].is_number() &&
      position.contains("y") && position["y"].is_number()) {
    result.at_pointer = false;
    result.x = position["x"].get<double>();
    result.y = position["y"].get<double>();
  }
  return result;
}

// GDK may learn of a maximize or restore only after the resize that it caused, so a
// document that asks on every resize can keep the old answer. Once a document has asked,
// each change of the state reaches it as one more resize of its window.
void follow_maximized_state(GtkWidget* window, WebKitWebView* view) {
  if (g_object_get_data(G_OBJECT(view), "varnelle-follows-maximized")) return;
  g_object_set_data(G_OBJECT(view), "varnelle-follows-maximized", GINT_TO_POINTER(1));
  g_signal_connect_object(window, "window-state-event",
                          G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
                            if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED)
                              webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(data),
                                                                  "window.dispatchEvent(new Event('resize'))", -1,
                                                                  nullptr, nullptr, nullptr, nullptr, nullptr);
                            return FALSE;
                          }),
                          view, G_CONNECT_AFTER);
}

}  // namespace

void AppImpl::handle_bridge_message(WebKitWebView* source, JSCValue* message, WebKitScriptMessageReply* raw_reply) {
  auto reply = std::make_shared<BridgeReply>(gui_, raw_reply, jsc_value_get_context(message));
  ViewRef caller = ref_of(source);
  if (!caller || !jsc_value_is_object(message)) return reply->reject("This call is not allowed.");

  std::string op = string_property(message, "op");
  nlohmann::json payload = nlohmann::json::parse(string_property(message, "payload"), nullptr, false);
  if (payload.is_discarded()) payload = nullptr;
  std::string operation = operation_name(op, payload);
  if (operation.empty()) return reply->reject("Unknown bridge operation \"" + op + "\".");
  if (!access_.allows(caller->label(), is_own_content(source), operation)) {
    if (op == "command") return reply->reject("Command " + text_member(payload, "command") + " not allowed.");
    return reply->reject("Operation " + operation + " not allowed.");
  }
  if (!payload.is_object()) payload = nlohmann::json::object();
  GtkWidget* window = window_of(caller);

  if (op == "command") {
    Call call{text_member(payload, "command"), payload.value("args", nlohmann::json::object()), caller, reply};
    if (!call.args.is_object()) return reply->reject("Command " + call.name + ": the arguments must be an object.");
    if (!command_handler_ || !command_handler_(*this, call))
      reply->reject("Command " + call.name + " not found.");
  } else if (op == "event.listen") {
    static int next_subscription = 1;
    int id = next_subscription++;
    subscribe(caller->label(), id, text_member(payload, "event"));
    reply->resolve(std::to_string(id));
  } else if (op == "event.unlisten") {
    unsubscribe(caller->label(), int_member(payload, "id"));
    reply->resolve("null");
  } else if (op == "menu.create") {
    auto created = menus_.create(payload.value("items", nlohmann::json()), [this](const std::string& item) {
      if (menu_activated_) menu_activated_(*this, item);
    });
    if (created) reply->resolve(std::to_string(created.value()));
    else reply->reject(created.error());
  } else if (op == "menu.popup") {
    auto shown = menus_.popup(int_member(payload, "id"), GTK_WIDGET(source), last_press_,
                              menu_position(payload.value("position", nlohmann::json())),
                              [reply](std::optional<int> chosen) {
                                if (chosen) reply->resolve(std::to_string(*chosen));
                                else reply->resolve("null");
                              });
    if (!shown) reply->reject(shown.error());
  } else if (op == "menu.release") {
    auto released = menus_.release(int_member(payload, "id"));
    if (released) reply->resolve("null");
    else reply->reject(released.error());
  } else if (!window) {
    reply->reject("The web view has no window.");
  } else if (op == "window.minimize") {
    gtk_window_iconify(GTK_WINDOW(window));
    reply->resolve("null");
  } else if (op == "window.toggleMaximize") {
    toggle_maximize(window);
    reply->resolve("null");
  } else if (op == "window.isMaximized") {
    follow_maximized_state(window, source);
    reply->resolve(is_maximized(window) ? "true" : "false");
  } else if (op == "window.close") {
    reply->resolve("null");
    auto queued = post([window] { gtk_widget_destroy(window); });
    (void)queued;
  } else if (op == "window.startDragging") {
    start_window_drag(window, last_press_);
    reply->resolve("null");
  }
}

}  // namespace shell
