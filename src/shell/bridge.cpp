// The command bridge: script messages from the shell's own web views, checked against the
// access rules before anything else, then routed to the command handler or the shell.
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "shell/app_impl.h"
#include "fullscreen/fullscreen.h"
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

// GDK may learn of a maximize, a restore or a change of full screen only after the resize that
// it caused, so a document that asks on every resize can keep the old answer. Once a document
// has asked, each change of these states reaches it as one more resize of its window.
void follow_window_state(GtkWidget* window, WebKitWebView* view) {
  if (g_object_get_data(G_OBJECT(view), "varnelle-follows-maximized")) return;
  g_object_set_data(G_OBJECT(view), "varnelle-follows-maximized", GINT_TO_POINTER(1));
  g_signal_connect_object(window, "window-state-event",
                          G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
                            if (event->changed_mask & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN))
                              webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(data),
                                                                  "window.dispatchEvent(new Event('resize'))", -1,
                                                                  nullptr, nullptr, nullptr, nullptr, nullptr);
                            return FALSE;
                          }),
                          view, G_CONNECT_AFTER);
}

// One call on its way through the bridge, as the operations below see it.
struct BridgeCall {
  AppImpl& app;
  WebKitWebView* source;
  const ViewRef& caller;
  GtkWidget* window;  // the caller's own window, or null
  const nlohmann::json& payload;
  const std::shared_ptr<BridgeReply>& reply;
};

void run_command(BridgeCall& c) {
  Call call{text_member(c.payload, "command"), c.payload.value("args", nlohmann::json::object()), c.caller, c.reply};
  if (!call.args.is_object()) return c.reply->reject("Command " + call.name + ": the arguments must be an object.");
  const CommandHandler& handler = c.app.command_handler();
  if (!handler || !handler(c.app, call)) c.reply->reject("Command " + call.name + " not found.");
}

void listen(BridgeCall& c) {
  c.reply->resolve(std::to_string(c.app.subscribe(c.caller->label(), text_member(c.payload, "event"))));
}

void unlisten(BridgeCall& c) {
  c.app.unsubscribe(c.caller->label(), int_member(c.payload, "id"));
  c.reply->resolve("null");
}

void answer(BridgeCall& c, const Result<void>& done) {
  if (done) c.reply->resolve("null");
  else c.reply->reject(done.error());
}

void create_menu(BridgeCall& c) {
  AppImpl& app = c.app;
  auto created = app.menus().create(c.payload.value("items", nlohmann::json()), [&app](const std::string& item) {
    if (app.menu_activated()) app.menu_activated()(app, item);
  });
  if (created) c.reply->resolve(std::to_string(created.value()));
  else c.reply->reject(created.error());
}

bool flag_member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return false;
  auto found = object.find(key);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

MenuKeys menu_keys(const nlohmann::json& options) {
  return {flag_member(options, "selectFirst"), flag_member(options, "sideways")};
}

// The index of the chosen item, "left" or "right" for a neighbouring menu, or null.
std::string closed_answer(const MenuClosed& closed) {
  if (closed.chosen) return std::to_string(*closed.chosen);
  if (closed.moved == Sideways::left) return "\"left\"";
  if (closed.moved == Sideways::right) return "\"right\"";
  return "null";
}

void popup_menu(BridgeCall& c) {
  auto reply = c.reply;
  auto shown = c.app.menus().popup(int_member(c.payload, "id"), GTK_WIDGET(c.source), c.app.last_press(),
                                   menu_position(c.payload.value("position", nlohmann::json())),
                                   menu_keys(c.payload.value("options", nlohmann::json())),
                                   [reply](const MenuClosed& closed) { reply->resolve(closed_answer(closed)); });
  if (!shown) c.reply->reject(shown.error());
}

void release_menu(BridgeCall& c) { answer(c, c.app.menus().release(int_member(c.payload, "id"))); }

void minimize(BridgeCall& c) {
  gtk_window_iconify(GTK_WINDOW(c.window));
  c.reply->resolve("null");
}

void toggle_maximized(BridgeCall& c) {
  toggle_maximize(c.window);
  c.reply->resolve("null");
}

void ask_maximized(BridgeCall& c) {
  follow_window_state(c.window, c.source);
  c.reply->resolve(is_maximized(c.window) ? "true" : "false");
}

void toggle_fullscreen_window(BridgeCall& c) {
  toggle_fullscreen(c.window);
  c.reply->resolve("null");
}

void ask_fullscreen(BridgeCall& c) {
  follow_window_state(c.window, c.source);
  c.reply->resolve(is_fullscreen(c.window) ? "true" : "false");
}

// A weak reference to a widget that a queued step may find already destroyed.
struct WeakWidget {
  explicit WeakWidget(GtkWidget* widget) { g_weak_ref_init(&ref, widget); }
  ~WeakWidget() { g_weak_ref_clear(&ref); }
  WeakWidget(const WeakWidget&) = delete;
  WeakWidget& operator=(const WeakWidget&) = delete;
  GWeakRef ref;
};

// Two closes asked in one script turn queue two steps; the second finds the window gone
// (freed, or destroyed and still referenced) and leaves it alone.
void close_window(BridgeCall& c) {
  c.reply->resolve("null");
  auto window = std::make_shared<WeakWidget>(c.window);
  AppImpl& app = c.app;
  auto queued = app.post([&app, window] {
    auto* widget = static_cast<GtkWidget*>(g_weak_ref_get(&window->ref));
    if (!widget) return;
    if (app.owns_window(widget) && !gtk_widget_in_destruction(widget)) destroy_window(widget);
    g_object_unref(widget);
  });
  (void)queued;
}

void start_dragging(BridgeCall& c) {
  start_window_drag(c.window, c.app.last_press());
  c.reply->resolve("null");
}

// Every operation of the bridge: its message name, the name the access rules grant it by
// (a command's adds the command's name), whether it acts on the caller's window, and its step.
struct Operation {
  std::string_view op;
  std::string_view permission;
  bool on_window;
  void (*run)(BridgeCall&);
};

constexpr Operation kOperations[] = {
    {"command", "command:", false, run_command},
    {"event.listen", "event:listen", false, listen},
    {"event.unlisten", "event:unlisten", false, unlisten},
    {"menu.create", "menu:create", false, create_menu},
    {"menu.popup", "menu:popup", false, popup_menu},
    {"menu.release", "menu:release", false, release_menu},
    {"window.minimize", "window:minimize", true, minimize},
    {"window.toggleMaximize", "window:toggle_maximize", true, toggle_maximized},
    {"window.isMaximized", "window:is_maximized", true, ask_maximized},
    {"window.toggleFullscreen", "window:toggle_fullscreen", true, toggle_fullscreen_window},
    {"window.isFullscreen", "window:is_fullscreen", true, ask_fullscreen},
    {"window.close", "window:close", true, close_window},
    {"window.startDragging", "window:start_dragging", true, start_dragging},
};

const Operation* find_operation(std::string_view op) {
  for (const auto& operation : kOperations)
    if (operation.op == op) return &operation;
  return nullptr;
}

}  // namespace

void AppImpl::handle_bridge_message(WebKitWebView* source, JSCValue* message, WebKitScriptMessageReply* raw_reply) {
  auto reply = std::make_shared<BridgeReply>(gui_, raw_reply, jsc_value_get_context(message));
  ViewRef caller = ref_of(source);
  if (!caller || !jsc_value_is_object(message)) return reply->reject("This call is not allowed.");

  std::string op = string_property(message, "op");
  nlohmann::json payload = nlohmann::json::parse(string_property(message, "payload"), nullptr, false);
  if (payload.is_discarded() || !payload.is_object()) payload = nlohmann::json::object();
  const Operation* operation = find_operation(op);
  if (!operation) return reply->reject("Unknown bridge operation \"" + op + "\".");
  std::string permission(operation->permission);
  if (op == "command") permission += text_member(payload, "command");
  if (!access_.allows(caller->label(), is_own_content(source), permission)) {
    if (op == "command") return reply->reject("Command " + text_member(payload, "command") + " not allowed.");
    return reply->reject("Operation " + permission + " not allowed.");
  }
  GtkWidget* window = window_of(caller);
  if (operation->on_window && !window) return reply->reject("The web view has no window.");
  BridgeCall call{*this, source, caller, window, payload, reply};
  operation->run(call);
}

}  // namespace shell
