#include "shell/held_keys.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace shell {
namespace {

constexpr const char* kHeldKeysKey = "varnelle-held-keys";
constexpr const char* kWorld = "varnelle-held-keys";
// Enough for a typed address and more; keys beyond it are dropped, as they were before.
constexpr std::size_t kMaxHeld = 512;

// The document is ready for keys once its parser-inserted scripts have run: they are what
// puts the keyboard where the document wants it.
constexpr const char* kParsedScript = R"js((() => {
  const parsed = new Promise((done) => document.addEventListener("DOMContentLoaded", done, { once: true }));
  Object.defineProperty(globalThis, "documentParsed", { value: parsed });
})();)js";

// Types `text` into the focused text field as one insertion, the way the engine types a
// key's character; answers false, inserting nothing, where no text field has the keyboard.
constexpr const char* kInsertScript = R"js(await (globalThis.documentParsed ?? new Promise((done) => {
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", done, { once: true });
  else done();
}));
if (text === "") return true;
const field = document.activeElement;
const typable = field instanceof HTMLTextAreaElement ||
  (field instanceof HTMLInputElement && ["text", "search", "url", "email", "tel", "password"].includes(field.type)) ||
  (field instanceof HTMLElement && field.isContentEditable);
if (!typable || field.readOnly || field.disabled) return false;
return document.execCommand("insertText", false, text);)js";

struct EventFree {
  void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using HeldEvent = std::unique_ptr<GdkEvent, EventFree>;

struct HeldKeys {
  bool holding = true;
  bool replaying = false;
  bool handing_over = false;  // the held keys are being given to the document of this load
  bool ready = false;         // the document has answered a question since its load started
  std::size_t keys_only = 0;  // held events, from the first, that go as keys whatever they type
  unsigned load = 0;  // counts the document's loads, so that a late answer of an earlier one is dropped
  std::vector<HeldEvent> events;
};

HeldKeys& held_keys(WebKitWebView* native) {
  return *static_cast<HeldKeys*>(g_object_get_data(G_OBJECT(native), kHeldKeysKey));
}

gboolean on_key_event(GtkWidget* widget, GdkEventKey* event, gpointer) {
  HeldKeys& held = held_keys(WEBKIT_WEB_VIEW(widget));
  if (!held.holding || held.replaying) return GDK_EVENT_PROPAGATE;
  if (held.events.size() < kMaxHeld) held.events.emplace_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
  return GDK_EVENT_STOP;
}

// Another input method than GTK's own may compose what the keys mean: its keys go as they came.
bool plain_input_method() {
  auto plain = [](const char* id) { return !id || !*id || !std::strcmp(id, "gtk-im-context-simple") || !std::strcmp(id, "simple"); };
  g_autofree gchar* setting = nullptr;
  if (GtkSettings* settings = gtk_settings_get_default()) g_object_get(settings, "gtk-im-module", &setting, nullptr);
  return plain(std::getenv("GTK_IM_MODULE")) && plain(setting);
}

bool composing(const GdkEventKey& key) {
  return (key.keyval >= GDK_KEY_dead_grave && key.keyval <= GDK_KEY_dead_greek) || key.keyval == GDK_KEY_Multi_key;
}

// The character a key gives in a text field, or 0 for a key that does more than type one.
gunichar typed_character(const GdkEventKey& key) {
  constexpr auto kCommandModifiers = GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK;
  if (key.state & kCommandModifiers) return 0;
  gunichar character = gdk_keyval_to_unicode(key.keyval);
  return g_unichar_isprint(character) ? character : 0;
}

struct TextRun {
  std::size_t events = 0;  // how many held events, from the first, the text stands for
  std::string text;
};

// The held events from the first that only type characters: their presses, their releases
// and the modifier keys pressed and released among them (Shift for a capital). Modifier keys
// after the last character go as keys, with whatever key follows them.
TextRun leading_text(const std::vector<HeldEvent>& events) {
  TextRun run;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const GdkEventKey& key = events[i]->key;
    gunichar character = typed_character(key);
    if (!character && !key.is_modifier) break;
    if (!character) continue;
    if (key.type == GDK_KEY_PRESS) {
      char bytes[6];
      run.text.append(bytes, g_unichar_to_utf8(character, bytes));
    }
    run.events = i + 1;
  }
  if (run.text.empty()) run.events = 0;
  return run;
}

bool any_composing(const std::vector<HeldEvent>& events) {
  for (const auto& event : events)
    if (composing(event->key)) return true;
  return false;
}

void hand_over_next(WebKitWebView* native);

struct Question {
  WebKitWebView* native;
  unsigned load;
  std::size_t text_events;  // the held events from the first that the question's text stands for
};

void on_answer(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Question> question(static_cast<Question*>(data));
  g_autoptr(JSCValue) answer =
      webkit_web_view_call_async_javascript_function_finish(question->native, result, nullptr);
  HeldKeys& held = held_keys(question->native);
  if (held.load == question->load) {
    held.ready = true;
    bool typed = answer && jsc_value_is_boolean(answer) && jsc_value_to_boolean(answer);
    std::size_t taken = std::min(question->text_events, held.events.size());
    if (typed) held.events.erase(held.events.begin(), held.events.begin() + static_cast<std::ptrdiff_t>(taken));
    // Text that found no field to type into goes as the keys it came from.
    else held.keys_only = taken;
    hand_over_next(question->native);
  }
  g_object_unref(question->native);
}

// The document's answer comes after it has handled everything sent before the question: the
// keys given to the engine so far, and the news of where its keyboard went.
void ask_document(WebKitWebView* native, const std::string& text, std::size_t text_events) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "text", "s", text.c_str());
  webkit_web_view_call_async_javascript_function(native, kInsertScript, -1, g_variant_dict_end(&arguments), kWorld,
                                                 nullptr, nullptr, on_answer,
                                                 new Question{WEBKIT_WEB_VIEW(g_object_ref(native)),
                                                              held_keys(native).load, text_events});
}

void give_first_key(WebKitWebView* native) {
  HeldKeys& held = held_keys(native);
  HeldEvent event = std::move(held.events.front());
  held.events.erase(held.events.begin());
  if (held.keys_only > 0) --held.keys_only;
  held.replaying = true;
  gtk_widget_event(GTK_WIDGET(native), event.get());
  held.replaying = false;
}

// One step of giving the held keys, in the order they came: a run of typed characters as one
// insertion, any other key by itself. The engine takes a key only once it has handled the one
// before, so each step waits for the document's answer; keys pressed meanwhile join the end.
// Every question waits for the document to be ready, so only a key comes after a first answer.
void hand_over_next(WebKitWebView* native) {
  HeldKeys& held = held_keys(native);
  // A window closed meanwhile takes no keys.
  if (!gtk_widget_get_realized(GTK_WIDGET(native))) {
    held.events.clear();
    held.holding = false;
    return;
  }
  if (held.events.empty()) {
    if (!held.ready) return ask_document(native, "", 0);
    held.holding = false;
    held.keys_only = 0;
    return;
  }
  if (held.keys_only == 0 && plain_input_method() && !any_composing(held.events)) {
    TextRun run = leading_text(held.events);
    if (run.events > 0) return ask_document(native, run.text, run.events);
  }
  if (!held.ready) return ask_document(native, "", 0);
  give_first_key(native);
  ask_document(native, "", 0);
}

void on_load_changed(WebKitWebView* native, WebKitLoadEvent event, gpointer) {
  HeldKeys& held = held_keys(native);
  if (event == WEBKIT_LOAD_STARTED) {
    held.holding = true;
    held.handing_over = false;
    held.ready = false;
    held.keys_only = 0;
    ++held.load;
  }
  // The document exists from the commit on; the questions wait there until it is ready, which
  // is before its load has finished (its images). A load that never commits ends holding too.
  bool first_of_load = event == WEBKIT_LOAD_COMMITTED || (event == WEBKIT_LOAD_FINISHED && !held.handing_over);
  if (!first_of_load) return;
  held.handing_over = true;
  hand_over_next(native);
}

void add_parsed_script(WebKitWebView* native) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(native);
  WebKitUserScript* script = webkit_user_script_new_for_world(kParsedScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld,
                                                              nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

void hold_keys_while_loading(WebKitWebView* native) {
  g_object_set_data_full(G_OBJECT(native), kHeldKeysKey, new HeldKeys,
                         [](gpointer data) { delete static_cast<HeldKeys*>(data); });
  add_parsed_script(native);
  g_signal_connect(native, "key-press-event", G_CALLBACK(on_key_event), nullptr);
  g_signal_connect(native, "key-release-event", G_CALLBACK(on_key_event), nullptr);
  g_signal_connect(native, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace shell
