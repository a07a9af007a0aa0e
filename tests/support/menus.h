// Reads a native popup menu of the shell as the user sees it, and picks its items by their
// label. Menus grow: a test names the item it is about instead of counting its way to it.
#pragma once

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct MenuEntry {
  std::string label;  // "-" for a separator
  bool enabled = true;
  std::optional<bool> checked;
  std::string keys;  // shown beside the label, as GTK writes them ("Ctrl+F")
  GtkWidget* widget = nullptr;
};

inline MenuEntry read_item(GtkWidget* item) {
  MenuEntry entry;
  entry.widget = item;
  entry.enabled = gtk_widget_get_sensitive(item);
  if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
    entry.label = "-";
    return entry;
  }
  const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  entry.label = label ? label : "";
  if (GTK_IS_CHECK_MENU_ITEM(item)) entry.checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(item)); GTK_IS_ACCEL_LABEL(child)) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accel_label_get_accel(GTK_ACCEL_LABEL(child), &key, &modifiers);
    if (key) {
      char* text = gtk_accelerator_get_label(key, modifiers);
      entry.keys = text;
      g_free(text);
    }
  }
  return entry;
}

// The menu's items from top to bottom.
inline std::vector<MenuEntry> read_menu(GtkMenu* menu) {
  std::vector<MenuEntry> entries;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* node = children; node; node = node->next) entries.push_back(read_item(GTK_WIDGET(node->data)));
  g_list_free(children);
  return entries;
}

inline std::vector<std::string> labels_of(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> labels;
  for (const auto& entry : entries) labels.push_back(entry.label);
  return labels;
}

inline bool has_item(const std::vector<MenuEntry>& entries, const std::string& label) {
  return std::ranges::any_of(entries, [&](const MenuEntry& entry) { return entry.label == label; });
}

// The item with this label. A menu without one fails the test, and the answer is an entry of
// that label that is neither enabled nor checked and has no widget.
inline MenuEntry item(const std::vector<MenuEntry>& entries, const std::string& label) {
  auto found = std::ranges::find_if(entries, [&](const MenuEntry& entry) { return entry.label == label; });
  if (found != entries.end()) return *found;
  ADD_FAILURE() << "no item \"" << label << "\" in the menu: " << ::testing::PrintToString(labels_of(entries));
  return MenuEntry{label, false, std::nullopt, "", nullptr};
}

}  // namespace testing_support
