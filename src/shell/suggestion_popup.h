// The address field's list of suggestions, drawn natively under the field: whatever the chrome
// draws over the page area lies under the page views. It never takes the keyboard, which stays
// in the chrome's field; the chrome says what it shows and which row is selected.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shell {

// A line of a row as pieces, plain and bold in turn from a plain one: the typed text is bold.
using MarkedText = std::vector<std::string>;

struct SuggestionRow {
  MarkedText title;
  MarkedText address;
};

// What the list shows: rows under the anchor, the field's rectangle in the view's CSS pixels.
struct SuggestionList {
  double x = 0, y = 0, width = 0, height = 0;
  std::vector<SuggestionRow> rows;
  std::optional<int> selected;
};

// Pango markup for marked text; every piece is escaped, so no text of a page becomes markup.
std::string marked_markup(const MarkedText& pieces);

class SuggestionPopup {
 public:
  // A row clicked, or nullopt when the list closed by itself (its window moved, resized or
  // lost the keyboard).
  using Closed = std::function<void(std::optional<int> row)>;

  // The list of the window that holds `view`, made on first use and gone with the window.
  static SuggestionPopup& of(GtkWidget* view);

  void show(GtkWidget* view, const SuggestionList& list, Closed closed);
  void hide();
  bool shown() const;

  SuggestionPopup(GtkWindow* parent);
  ~SuggestionPopup();
  SuggestionPopup(const SuggestionPopup&) = delete;
  SuggestionPopup& operator=(const SuggestionPopup&) = delete;

 private:
  static void on_row_activated(GtkListBox*, GtkListBoxRow* row, gpointer data);
  static gboolean on_parent_changed(GtkWidget*, GdkEvent* event, gpointer data);
  void fill(const SuggestionList& list);
  void place(GtkWidget* view, const SuggestionList& list);
  void close_by_itself();
  bool pointer_inside() const;

  GtkWindow* parent_;
  GtkWidget* window_;
  GtkWidget* rows_;
  Closed closed_;
  GdkRectangle parent_frame_{};
  std::vector<gulong> parent_handlers_;
};

}  // namespace shell
