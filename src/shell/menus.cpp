#include "shell/menus.h"

#include <string>

namespace shell {

struct Menus::Entry {
  int id = 0;
  GtkWidget* menu = nullptr;  // owned: ref-sunk at creation
  Activated activated;
  Finished finished;
  std::optional<int> chosen;
  Menus* owner = nullptr;
  bool sideways = false;
  Sideways moved = Sideways::none;
};

namespace {

void on_item_activate(GtkMenuItem* item, gpointer data) {
  auto* entry = static_cast<Menus::Entry*>(data);
  int index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "varnelle-index"));
  entry->chosen = index;
  // Shell-generated identifiers never equal a shortcut identifier of the program.
  if (entry->activated)
    entry->activated("shell-menu-" + std::to_string(entry->id) + "-" + std::to_string(index));
}

// Left and Right, bound to "move-current", do nothing in a menu without submenus or a parent:
// in a bar's menu they close it for the neighbour. The direction is the key's, as bound.
void on_move_current(GtkMenuShell* shell, GtkMenuDirectionType direction, gpointer data) {
  auto* entry = static_cast<Menus::Entry*>(data);
  if (!entry->sideways || (direction != GTK_MENU_DIR_PARENT && direction != GTK_MENU_DIR_CHILD)) return;
  GtkWidget* selected = gtk_menu_shell_get_selected_item(shell);
  if (direction == GTK_MENU_DIR_CHILD && selected && gtk_menu_item_get_submenu(GTK_MENU_ITEM(selected))) return;
  entry->moved = direction == GTK_MENU_DIR_PARENT ? Sideways::left : Sideways::right;
  gtk_menu_shell_cancel(shell);
}

// An item's members; one of another type than expected counts as absent.
bool flag(const nlohmann::json& spec, const char* key, bool fallback) {
  auto found = spec.find(key);
  return found != spec.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

std::string text(const nlohmann::json& spec, const char* key) {
  auto found = spec.find(key);
  return found != spec.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The keys an item shows beside its label, from the chrome's notation ("Ctrl+Shift+T", "F11",
// "Ctrl+Plus"); answers false for anything else.
bool parse_keys(const std::string& keys, guint* keyval, GdkModifierType* modifiers) {
  unsigned mask = 0;
  std::string rest = keys;
  for (size_t plus; (plus = rest.find('+')) != std::string::npos;) {
    std::string modifier = rest.substr(0, plus);
    if (modifier == "Ctrl") mask |= GDK_CONTROL_MASK;
    else if (modifier == "Shift") mask |= GDK_SHIFT_MASK;
    else if (modifier == "Alt") mask |= GDK_MOD1_MASK;
    else return false;
    rest = rest.substr(plus + 1);
  }
  static const std::pair<const char*, guint> named[] = {
      {"Plus", GDK_KEY_plus}, {"Minus", GDK_KEY_minus}, {"Left", GDK_KEY_Left}, {"Right", GDK_KEY_Right},
      {"PageUp", GDK_KEY_Page_Up}, {"PageDown", GDK_KEY_Page_Down}, {"Tab", GDK_KEY_Tab},
  };
  guint key = 0;
  for (const auto& [name, value] : named)
    if (rest == name) key = value;
  if (!key && rest.size() == 1 && g_ascii_isalnum(rest[0])) key = gdk_unicode_to_keyval(g_ascii_tolower(rest[0]));
  if (!key && rest.size() >= 2 && rest[0] == 'F' && g_ascii_isdigit(rest[1])) key = gdk_keyval_from_name(rest.c_str());
  if (!key || key == GDK_KEY_VoidSymbol) return false;
  *keyval = key;
  *modifiers = static_cast<GdkModifierType>(mask);
  return true;
}

void show_keys(GtkWidget* item, const std::string& keys) {
  guint keyval = 0;
  GdkModifierType modifiers{};
  auto* label = GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item)));
  if (!keys.empty() && parse_keys(keys, &keyval, &modifiers)) gtk_accel_label_set_accel(label, keyval, modifiers);
}

bool fill_menu(GtkWidget* menu, const nlohmann::json& items, int& index, int depth, Menus::Entry* entry);

// A sub-menu nests one level only: deeper lists are refused with the whole menu.
constexpr int kMostSubmenuDepth = 1;

// `index` counts every item of the menu in order, a sub-menu's items right after its own.
GtkWidget* make_item(const nlohmann::json& spec, int& index, int depth, Menus::Entry* entry) {
  int own = index++;
  if (flag(spec, "separator", false)) return gtk_separator_menu_item_new();
  std::string label = text(spec, "label");
  GtkWidget* item;
  if (auto items = spec.find("items"); items != spec.end()) {
    if (depth >= kMostSubmenuDepth || !items->is_array()) return nullptr;
    item = gtk_menu_item_new_with_label(label.c_str());
    GtkWidget* submenu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    if (!fill_menu(submenu, *items, index, depth + 1, entry)) {
      g_object_ref_sink(item);
      gtk_widget_destroy(item);
      g_object_unref(item);
      return nullptr;
    }
    gtk_widget_set_sensitive(item, flag(spec, "enabled", true));
    return item;
  }
  if (spec.contains("checked") && spec["checked"].is_boolean()) {
    item = gtk_check_menu_item_new_with_label(label.c_str());
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), spec["checked"].get<bool>());
  } else {
    item = gtk_menu_item_new_with_label(label.c_str());
  }
  show_keys(item, text(spec, "keys"));
  gtk_widget_set_sensitive(item, flag(spec, "enabled", true));
  g_object_set_data(G_OBJECT(item), "varnelle-index", GINT_TO_POINTER(own));
  g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), entry);
  return item;
}

// Answers false for an item that is not an object or a sub-menu nested too deep.
bool fill_menu(GtkWidget* menu, const nlohmann::json& items, int& index, int depth, Menus::Entry* entry) {
  for (const auto& spec : items) {
    GtkWidget* item = spec.is_object() ? make_item(spec, index, depth, entry) : nullptr;
    if (!item) return false;
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  return true;
}


// The pointer's position in the view's window, where menus "at the pointer" open.
GdkRectangle pointer_rect(GtkWidget* view) {
  GdkRectangle rect{0, 0, 1, 1};
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer) gdk_window_get_device_position(gtk_widget_get_window(view), pointer, &rect.x, &rect.y, nullptr);
  return rect;
}

// A press of the seat's pointer at the current server time, for menus opened without one.
GdkEvent* fresh_trigger(GtkWidget* view) {
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  GdkWindow* window = gtk_widget_get_window(view);
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.time = GDK_CURRENT_TIME;
  event->button.button = 1;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view));
  if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr) gdk_event_set_device(event, pointer);
  return event;
}

void show_at(GtkMenu* menu, GtkWidget* view, const GdkRectangle& rect, GdkEvent* trigger) {
  gtk_menu_popup_at_rect(menu, gtk_widget_get_window(view), &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         trigger);
}

}  // namespace

Menus::~Menus() {
  for (auto& [id, entry] : menus_) {
    gtk_widget_destroy(entry->menu);
    g_object_unref(entry->menu);
    delete entry;
  }
}

Result<int> Menus::create(const nlohmann::json& items, Activated activated) {
  if (!items.is_array()) return fail("A menu needs a list of items.");
  auto* entry = new Entry{next_id_++, gtk_menu_new(), std::move(activated), {}, {}, this};
  g_object_ref_sink(entry->menu);
  int index = 0;
  if (!fill_menu(entry->menu, items, index, 0, entry)) {
    gtk_widget_destroy(entry->menu);
    g_object_unref(entry->menu);
    delete entry;
    return fail("A menu item must be an object, and a sub-menu may not hold another.");
  }
  menus_[entry->id] = entry;
  return entry->id;
}

Result<void> Menus::popup(int id, GtkWidget* view, GdkEvent* trigger, MenuPosition position, MenuKeys keys,
                          Finished finished) {
  auto found = menus_.find(id);
  if (found == menus_.end()) return fail("No such menu.");
  Entry* entry = found->second;
  if (showing_) return fail("Another menu is being shown.");
  entry->chosen.reset();
  entry->moved = Sideways::none;
  entry->sideways = keys.sideways;
  entry->finished = std::move(finished);
  GtkMenu* menu = GTK_MENU(entry->menu);
  // GtkMenu signals on a choice: deactivate, the item's activate, selection-done; on a
  // cancel no activate. selection-done therefore marks the end of showing.
  g_signal_handlers_disconnect_matched(menu, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, entry);
  g_signal_connect(menu, "selection-done", G_CALLBACK(+[](GtkMenuShell*, gpointer data) {
                     auto* entry = static_cast<Entry*>(data);
                     entry->owner->showing_ = nullptr;
                     if (auto done = std::move(entry->finished)) done({entry->chosen, entry->moved});
                   }),
                   entry);
  g_signal_connect(menu, "move-current", G_CALLBACK(on_move_current), entry);
  if (!gtk_menu_get_attach_widget(menu)) gtk_menu_attach_to_widget(menu, view, nullptr);
  showing_ = menu;
  GdkRectangle rect = position.at_pointer ? pointer_rect(view)
                                          : GdkRectangle{static_cast<int>(position.x), static_cast<int>(position.y), 1, 1};
  // A press older than the last grab, or no press at all (keyboard, a click in a page
  // view), cannot start the grab: a trigger made now can.
  GdkEvent* fresh = trigger ? nullptr : fresh_trigger(view);
  show_at(menu, view, rect, trigger ? trigger : fresh);
  if (!gtk_widget_get_visible(entry->menu) && trigger) {
    fresh = fresh_trigger(view);
    show_at(menu, view, rect, fresh);
  }
  if (fresh) gdk_event_free(fresh);
  if (!gtk_widget_get_visible(entry->menu)) {
    // GTK could not show it (no grab): showing is over at once.
    showing_ = nullptr;
    if (auto done = std::move(entry->finished)) done({});
    return {};
  }
  if (keys.select_first) gtk_menu_shell_select_first(GTK_MENU_SHELL(menu), TRUE);
  return {};
}

Result<void> Menus::release(int id) {
  auto found = menus_.find(id);
  if (found == menus_.end()) return fail("No such menu.");
  Entry* entry = found->second;
  if (showing_ == GTK_MENU(entry->menu)) return fail("The menu is still being shown.");
  menus_.erase(found);
  if (gtk_menu_get_attach_widget(GTK_MENU(entry->menu))) gtk_menu_detach(GTK_MENU(entry->menu));
  gtk_widget_destroy(entry->menu);
  g_object_unref(entry->menu);
  delete entry;
  return {};
}

}  // namespace shell
