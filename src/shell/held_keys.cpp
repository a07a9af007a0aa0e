#include "shell/held_keys.h"

#include <memory>
#include <vector>

namespace shell {
namespace {

constexpr const char* kHeldKeysKey = "varnelle-held-keys";
// Enough for a typed address and more; keys beyond it are dropped, as they were before.
constexpr std::size_t kMaxHeld = 512;

struct EventFree {
  void operator()(GdkEvent* event) const { gdk_event_free(event); }
};

struct HeldKeys {
  bool holding = true;
  bool replaying = false;
  unsigned load = 0;  // counts the document's loads, so that a late answer of an earlier one is dropped
  std::vector<std::unique_ptr<GdkEvent, EventFree>> events;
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

void give_held_keys(WebKitWebView* native) {
  HeldKeys& held = held_keys(native);
  held.holding = false;
  auto events = std::move(held.events);
  held.events.clear();
  // A window closed meanwhile takes no keys.
  if (!gtk_widget_get_realized(GTK_WIDGET(native))) return;
  held.replaying = true;
  for (auto& event : events) gtk_widget_event(GTK_WIDGET(native), event.get());
  held.replaying = false;
}

struct Handover {
  WebKitWebView* native;
  unsigned load;
};

// The engine sends a key to the frame it believes focused, which it learns from the document's
// process a moment after the load has finished; a script's answer comes after that news.
void hand_over_after_news(WebKitWebView* native) {
  auto* handover = new Handover{WEBKIT_WEB_VIEW(g_object_ref(native)), held_keys(native).load};
  webkit_web_view_evaluate_javascript(
      native, "0", -1, nullptr, nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Handover> handover(static_cast<Handover*>(data));
        g_autoptr(JSCValue) ignored = webkit_web_view_evaluate_javascript_finish(handover->native, result, nullptr);
        if (held_keys(handover->native).load == handover->load) give_held_keys(handover->native);
        g_object_unref(handover->native);
      },
      handover);
}

void on_load_changed(WebKitWebView* native, WebKitLoadEvent event, gpointer) {
  HeldKeys& held = held_keys(native);
  if (event == WEBKIT_LOAD_STARTED) {
    held.holding = true;
    ++held.load;
  }
  if (event == WEBKIT_LOAD_FINISHED) hand_over_after_news(native);
}

}  // namespace

void hold_keys_while_loading(WebKitWebView* native) {
  g_object_set_data_full(G_OBJECT(native), kHeldKeysKey, new HeldKeys,
                         [](gpointer data) { delete static_cast<HeldKeys*>(data); });
  g_signal_connect(native, "key-press-event", G_CALLBACK(on_key_event), nullptr);
  g_signal_connect(native, "key-release-event", G_CALLBACK(on_key_event), nullptr);
  g_signal_connect(native, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace shell
