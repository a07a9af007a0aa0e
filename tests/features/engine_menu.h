// The engine's own context menu of a page view, read and driven by real keys.
#pragma once

#include "real_input.h"

namespace features {

// The engine's menu attached to the page view, once it shows.
inline GtkMenu* engine_menu(Harness& h, const std::string& label) {
  GtkMenu* shown = nullptr;
  h.wait_until([&] {
    for (GList* node = gtk_menu_get_for_attach_widget(GTK_WIDGET(h.native(label))); node; node = node->next)
      if (gtk_widget_get_mapped(GTK_WIDGET(node->data))) shown = GTK_MENU(node->data);
    return shown != nullptr;
  }, 5s);
  return shown;
}

inline std::string plain_label(GtkWidget* item) {
  const char* text = GTK_IS_MENU_ITEM(item) ? gtk_menu_item_get_label(GTK_MENU_ITEM(item)) : nullptr;
  std::string label;
  for (const char* c = text ? text : ""; *c; ++c)
    if (*c != '_') label += *c;
  return label;
}

// Moves the menu's highlight to the item by real Down keys, then chooses it by Return.
inline ::testing::AssertionResult choose_by_keys(Harness& h, GtkMenu* menu, const std::string& label) {
  GtkWidget* target = nullptr;
  std::string labels;
  for (const MenuEntry& entry : read_menu(menu)) {
    if (plain_label(entry.widget) == label) target = entry.widget;
    labels += " [" + plain_label(entry.widget) + "]";
  }
  if (!target) return ::testing::AssertionFailure() << "no item " << label << " in" << labels;
  auto selected = [&] { return gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu)) == target; };
  for (int presses = 0; presses < 20 && !selected(); ++presses) {
    if (!xdotool("key Down")) return ::testing::AssertionFailure() << "xdotool failed";
    GtkWidget* before = gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu));
    h.wait_until([&] { return gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu)) != before || selected(); }, 2s);
  }
  if (!selected()) return ::testing::AssertionFailure() << "the keys never reached " << label;
  if (!xdotool("key Return")) return ::testing::AssertionFailure() << "xdotool failed";
  if (!h.wait_until([&] { return !gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 5s))
    return ::testing::AssertionFailure() << "the menu stayed open";
  return ::testing::AssertionSuccess();
}

// The menu's item labels, in order, without their mnemonics.
inline std::vector<std::string> plain_labels(GtkMenu* menu) {
  std::vector<std::string> labels;
  for (const MenuEntry& entry : read_menu(menu)) labels.push_back(plain_label(entry.widget));
  return labels;
}

}  // namespace features
