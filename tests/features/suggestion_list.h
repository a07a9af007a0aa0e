// The address field's list of suggestions as the display shows it: the native popup under the
// field, read by its rows' labels, and clicked with the real pointer.
#pragma once

#include "real_input.h"

#include <optional>
#include <string>
#include <vector>

namespace features {

// The list, when it shows: a mapped popup of this process with the combo box's hint (the
// engine's own list of a field would be one too, so two lists could not hide from this).
inline GtkWindow* suggestion_list() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* shown = nullptr;
  for (GList* node = windows; node; node = node->next) {
    auto* window = GTK_WINDOW(node->data);
    if (gtk_window_get_window_type(window) == GTK_WINDOW_POPUP &&
        gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_COMBO && gtk_widget_get_mapped(GTK_WIDGET(window)))
      shown = window;
  }
  g_list_free(windows);
  return shown;
}

inline bool suggestions_shown() { return suggestion_list() != nullptr; }

// A list opens within a frame or two of being asked; this is ample.
inline bool suggestions_stay_closed(Harness& h) {
  for (int check = 0; check < 10; ++check) {
    h.pump(50ms);
    if (suggestions_shown()) return false;
  }
  return true;
}

inline GtkListBox* list_box_in(GtkWidget* widget) {
  if (GTK_IS_LIST_BOX(widget)) return GTK_LIST_BOX(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkListBox* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* node = children; node && !found; node = node->next) found = list_box_in(GTK_WIDGET(node->data));
  g_list_free(children);
  return found;
}

inline void labels_in(GtkWidget* widget, std::vector<GtkLabel*>& labels) {
  if (GTK_IS_LABEL(widget)) labels.push_back(GTK_LABEL(widget));
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* node = children; node; node = node->next) labels_in(GTK_WIDGET(node->data), labels);
  g_list_free(children);
}

// One row as shown: its two lines' text and the markup they were given.
struct ShownSuggestion {
  std::string title, address, title_markup, address_markup;
  bool selected = false;
};

inline std::vector<GtkListBoxRow*> suggestion_row_widgets() {
  std::vector<GtkListBoxRow*> rows;
  GtkWindow* list = suggestion_list();
  GtkListBox* box = list ? list_box_in(GTK_WIDGET(list)) : nullptr;
  for (int i = 0; box && gtk_list_box_get_row_at_index(box, i); ++i) rows.push_back(gtk_list_box_get_row_at_index(box, i));
  return rows;
}

inline std::vector<ShownSuggestion> shown_suggestions() {
  std::vector<ShownSuggestion> shown;
  for (GtkListBoxRow* row : suggestion_row_widgets()) {
    std::vector<GtkLabel*> labels;
    labels_in(GTK_WIDGET(row), labels);
    if (labels.size() != 2) continue;
    shown.push_back({gtk_label_get_text(labels[0]), gtk_label_get_text(labels[1]), gtk_label_get_label(labels[0]),
                     gtk_label_get_label(labels[1]), static_cast<bool>(gtk_list_box_row_is_selected(row))});
  }
  return shown;
}

inline std::vector<std::string> shown_addresses() {
  std::vector<std::string> addresses;
  for (const auto& row : shown_suggestions()) addresses.push_back(row.address);
  return addresses;
}

// How many rows the list shows; -1 while it is closed.
inline int suggestion_rows() { return suggestions_shown() ? static_cast<int>(suggestion_row_widgets().size()) : -1; }

// Whether the list has drawn a row where GTK says it is: mapped, given its height, and the
// popup at its rows' size (a new list of fewer rows shrinks a moment after it was filled).
inline bool row_settled(GtkWidget* row) {
  GtkWidget* window = gtk_widget_get_toplevel(row);
  GdkWindow* native = gtk_widget_get_window(window);
  return gtk_widget_get_mapped(row) && gtk_widget_get_allocated_height(row) > 1 && native &&
         gdk_window_get_height(native) == gtk_widget_get_allocated_height(window);
}

// A real click in the middle of a row: the pointer there first, then the press and the release.
inline ::testing::AssertionResult click_suggestion(Harness& h, int index) {
  GtkWidget* row = nullptr;
  auto settled = [&] {
    std::vector<GtkListBoxRow*> rows = suggestion_row_widgets();
    row = index < static_cast<int>(rows.size()) ? GTK_WIDGET(rows[index]) : nullptr;
    return row && row_settled(row);
  };
  if (!h.wait_until(settled, 5s)) return ::testing::AssertionFailure() << "row " << index << " never settled";
  gdk_display_sync(gdk_display_get_default());
  GtkWidget* window = gtk_widget_get_toplevel(row);
  int x = 0, y = 0, ox = 0, oy = 0;
  gtk_widget_translate_coordinates(row, window, gtk_widget_get_allocated_width(row) / 2,
                                   gtk_widget_get_allocated_height(row) / 2, &x, &y);
  gdk_window_get_origin(gtk_widget_get_window(window), &ox, &oy);
  std::string at = std::to_string(ox + x) + " " + std::to_string(oy + y);
  if (!xdotool("mousemove " + at)) return ::testing::AssertionFailure() << "xdotool failed";
  h.pump(50ms);
  if (!xdotool("mousedown 1")) return ::testing::AssertionFailure() << "xdotool failed";
  h.pump(50ms);
  return xdotool("mouseup 1") ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "xdotool failed";
}

}  // namespace features
