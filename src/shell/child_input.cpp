#include "shell/child_input.h"

#include "shell/view_record.h"

namespace shell {
namespace {

// Presses and keys reach the view's widget before the page: they are the user's own, and the
// browser's keys are taken here so that no page can keep them.
gboolean on_child_press(GtkWidget* widget, GdkEventButton* event, gpointer) {
  ViewRef view = ref_from(widget);
  if (!view || event->type != GDK_BUTTON_PRESS) return FALSE;
  auto now = UserInput::Clock::now();
  view->input().last_gesture = now;
  view->input().last_press = now;
  view->input().last_press_button = event->button;
  view->input().last_press_state = event->state;
  if (event->button == GDK_BUTTON_SECONDARY) view->input().last_secondary_press = now;
  return FALSE;
}

// A drop is the user's own act on the view as much as a press.
gboolean on_child_drop(GtkWidget* widget, GdkDragContext*, gint, gint, guint, gpointer) {
  if (ViewRef view = ref_from(widget)) view->input().last_gesture = UserInput::Clock::now();
  return FALSE;
}

gboolean on_child_key(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  auto* hooks = static_cast<const ChildHooks*>(data);
  ViewRef view = ref_from(widget);
  if (!view) return FALSE;
  if (!event->is_modifier) view->input().last_gesture = UserInput::Clock::now();
  if (!hooks->key) return FALSE;
  KeyPress key;
  key.keyval = gdk_keyval_to_lower(event->keyval);
  key.ctrl = (event->state & GDK_CONTROL_MASK) != 0;
  key.shift = (event->state & GDK_SHIFT_MASK) != 0;
  key.alt = (event->state & GDK_MOD1_MASK) != 0;
  return hooks->key(*view, key) ? TRUE : FALSE;
}

gboolean on_child_focus(GtkWidget* widget, GdkEventFocus*, gpointer data) {
  auto* hooks = static_cast<const ChildHooks*>(data);
  ViewRef view = ref_from(widget);
  if (view && hooks->focus) hooks->focus(*view);
  return FALSE;
}

}  // namespace

void watch_child_input(WebKitWebView* native, const ChildHooks* hooks) {
  auto* data = const_cast<ChildHooks*>(hooks);
  g_signal_connect(native, "button-press-event", G_CALLBACK(on_child_press), nullptr);
  g_signal_connect(native, "key-press-event", G_CALLBACK(on_child_key), data);
  g_signal_connect(native, "drag-drop", G_CALLBACK(on_child_drop), nullptr);
  g_signal_connect(native, "focus-in-event", G_CALLBACK(on_child_focus), data);
}

}  // namespace shell
