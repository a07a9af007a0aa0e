#include "shell/child_input.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "shell/view_record.h"
#include "spare/spare.h"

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
  if (event->button == GDK_BUTTON_MIDDLE) view->input().last_text_act = now;
  return FALSE;
}

gboolean on_child_release(GtkWidget* widget, GdkEventButton*, gpointer) {
  if (ViewRef view = ref_from(widget)) view->input().last_release = UserInput::Clock::now();
  return FALSE;
}

// What a choice in the engine's menu asks for, and of which address the hit test gave.
struct MenuAct {
  WebKitContextMenuAction action;
  MenuChoice::Act act;
  const char* (*uri)(WebKitHitTestResult*);
};

constexpr MenuAct kMenuActs[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, MenuChoice::Act::open, webkit_hit_test_result_get_link_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, MenuChoice::Act::new_window, webkit_hit_test_result_get_link_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, MenuChoice::Act::new_window, webkit_hit_test_result_get_image_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, MenuChoice::Act::new_window, webkit_hit_test_result_get_media_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, MenuChoice::Act::new_window, webkit_hit_test_result_get_media_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, MenuChoice::Act::download, webkit_hit_test_result_get_link_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, MenuChoice::Act::download, webkit_hit_test_result_get_image_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, MenuChoice::Act::download, webkit_hit_test_result_get_media_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, MenuChoice::Act::download, webkit_hit_test_result_get_media_uri},
};

struct PendingChoice {
  std::weak_ptr<WebView> view;
  MenuChoice choice;
};

// The item's action runs from the menu only, that is from the user's click or key in it.
void on_menu_choice(GSimpleAction*, GVariant*, gpointer data) {
  auto* pending = static_cast<PendingChoice*>(data);
  ViewRef view = pending->view.lock();
  if (!view) return;
  MenuChoice choice = pending->choice;
  choice.at = UserInput::Clock::now();
  view->input().menu_choice = std::move(choice);
}

void watch_menu_items(WebKitContextMenu* menu, WebKitHitTestResult* hit, const ViewRef& view) {
  for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item)) watch_menu_items(submenu, hit, view);
    WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    const auto* found = std::find_if(std::begin(kMenuActs), std::end(kMenuActs),
                                     [action](const MenuAct& known) { return known.action == action; });
    GAction* gaction = webkit_context_menu_item_get_gaction(item);
    const char* uri = found != std::end(kMenuActs) ? found->uri(hit) : nullptr;
    if (!uri || !*uri || !G_IS_SIMPLE_ACTION(gaction)) continue;
    auto* pending = new PendingChoice{view, MenuChoice{found->act, uri, {}}};
    g_signal_connect_data(gaction, "activate", G_CALLBACK(on_menu_choice), pending,
                          [](gpointer data, GClosure*) { delete static_cast<PendingChoice*>(data); }, GConnectFlags(0));
  }
}

bool pastes(WebKitContextMenuAction action) {
  return action == WEBKIT_CONTEXT_MENU_ACTION_PASTE || action == WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT ||
         action == WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI;
}

void on_paste_choice(GSimpleAction*, GVariant*, gpointer data) {
  if (ViewRef view = static_cast<std::weak_ptr<WebView>*>(data)->lock()) view->input().last_text_act = UserInput::Clock::now();
}

// The engine's paste items put text into a field without a key or press that the view sees.
void watch_paste_items(WebKitContextMenu* menu, const ViewRef& view) {
  for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    GAction* gaction = webkit_context_menu_item_get_gaction(item);
    if (!pastes(webkit_context_menu_item_get_stock_action(item)) || !G_IS_SIMPLE_ACTION(gaction)) continue;
    g_signal_connect_data(gaction, "activate", G_CALLBACK(on_paste_choice), new std::weak_ptr<WebView>(view),
                          [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<WebView>*>(data); }, GConnectFlags(0));
  }
}

// A selection reported later than this before the menu belongs to an earlier one.
constexpr std::chrono::seconds kSelectionReportWindow{1};

void on_selection_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer native) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  ViewRecord& record = record_of(static_cast<WebKitWebView*>(native));
  record.menu_selection = text ? text : "";
  record.menu_selection_at = std::chrono::steady_clock::now();
  g_free(text);
}

// The selection the frame reported just before this menu; taken, so no later menu reuses it.
std::string take_menu_selection(WebKitWebView* native, WebKitHitTestResult* hit) {
  ViewRecord& record = record_of(native);
  std::string text = std::exchange(record.menu_selection, {});
  bool fresh = std::chrono::steady_clock::now() - record.menu_selection_at <= kSelectionReportWindow;
  if (!fresh || !webkit_hit_test_result_context_is_selection(hit)) return {};
  return text;
}

MenuTarget target_of(WebKitWebView* native, WebKitHitTestResult* hit) {
  auto text = [](const char* value) { return std::string(value ? value : ""); };
  MenuTarget target;
  if (webkit_hit_test_result_context_is_link(hit)) target.link = text(webkit_hit_test_result_get_link_uri(hit));
  if (webkit_hit_test_result_context_is_image(hit)) target.image = text(webkit_hit_test_result_get_image_uri(hit));
  target.selection = take_menu_selection(native, hit);
  return target;
}

WebKitContextMenuItem* extra_item(const MenuExtra& extra) {
  // The engine keeps a menu's actions by name: each item needs a name of its own.
  static unsigned count = 0;
  std::string name = "varnelle-menu-extra-" + std::to_string(++count);
  GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
  auto* chosen = new std::function<void()>(extra.chosen);
  g_signal_connect_data(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
  }), chosen, [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags(0));
  WebKitContextMenuItem* item = webkit_context_menu_item_new_from_gaction(G_ACTION(action), extra.label.c_str(), nullptr);
  g_object_unref(action);
  return item;
}

// The place of the engine's item with this stock action, or -1.
int place_of(WebKitContextMenu* menu, int action) {
  int place = 0;
  for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next, ++place)
    if (webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(node->data)) == action) return place;
  return -1;
}

void add_extras(WebKitContextMenu* menu, const std::vector<MenuExtra>& extras) {
  int first = 0;
  bool separated = false;
  for (const MenuExtra& extra : extras) {
    if (!extra.chosen) continue;
    if (extra.place == MenuExtra::Place::first) {
      webkit_context_menu_insert(menu, extra_item(extra), first++);
    } else if (extra.place == MenuExtra::Place::last) {
      if (!separated && webkit_context_menu_get_n_items(menu) > 0)
        webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
      separated = true;
      webkit_context_menu_append(menu, extra_item(extra));
    } else if (int place = place_of(menu, extra.replaces); place >= 0) {
      webkit_context_menu_remove(menu, webkit_context_menu_get_item_at_position(menu, place));
      webkit_context_menu_insert(menu, extra_item(extra), place);
    }
  }
}

// The engine's menu holds the pointer and the keyboard while it is open, so the view sees
// none of the input that chooses an item: each item that opens or saves what the menu was
// opened on tells the view when the user chose it. The page host's own items come after.
gboolean on_child_context_menu(WebKitWebView* native, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                               gpointer data) {
  auto* hooks = static_cast<const ChildHooks*>(data);
  ViewRef view = ref_from(native);
  if (!view) return FALSE;
  watch_menu_items(menu, hit, view);
  watch_paste_items(menu, view);
  MenuTarget target = target_of(native, hit);
  if (hooks->menu) add_extras(menu, hooks->menu(*view, target));
  return FALSE;
}

// A drop is the user's own act on the view as much as a press.
gboolean on_child_drop(GtkWidget* widget, GdkDragContext*, gint, gint, guint, gpointer) {
  if (ViewRef view = ref_from(widget)) view->input().last_gesture = view->input().last_text_act = UserInput::Clock::now();
  return FALSE;
}

gboolean on_child_key(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  auto* hooks = static_cast<const ChildHooks*>(data);
  ViewRef view = ref_from(widget);
  if (!view) return FALSE;
  if (!event->is_modifier) view->input().last_gesture = UserInput::Clock::now();
  KeyPress key;
  key.keyval = gdk_keyval_to_lower(event->keyval);
  key.ctrl = (event->state & GDK_CONTROL_MASK) != 0;
  key.shift = (event->state & GDK_SHIFT_MASK) != 0;
  key.alt = (event->state & GDK_MOD1_MASK) != 0;
  if (hooks->key && hooks->key(*view, key)) return TRUE;
  // Only a key that the page is given can type into it.
  if (!event->is_modifier) view->input().last_text_act = UserInput::Clock::now();
  return FALSE;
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
  g_signal_connect(native, "button-release-event", G_CALLBACK(on_child_release), nullptr);
  g_signal_connect(native, "key-press-event", G_CALLBACK(on_child_key), data);
  g_signal_connect(native, "drag-drop", G_CALLBACK(on_child_drop), nullptr);
  g_signal_connect(native, "context-menu", G_CALLBACK(on_child_context_menu), data);
  WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(native);
  std::string report = std::string("script-message-received::") + kMenuSelectionHandler;
  g_signal_connect_object(scripts, report.c_str(), G_CALLBACK(on_selection_report), native, GConnectFlags(0));
  g_signal_connect(native, "focus-in-event", G_CALLBACK(on_child_focus), data);
}

}  // namespace shell
