/*
 * Shows address suggestions in a borderless popup window that belongs to a top-level window and is
 * stored on it. Showing the list refills its rows, places it under the field and remembers where
 * the parent stood. It then ends in one of three ways: the caller hides it, a row is activated, or
 * an event on the parent closes it. The last two report through the callback given to show(),
 * which is taken out before hiding because hiding clears it; a plain hide() reports nothing.
 */
#include "shell/suggestion_popup.h"

#include <algorithm>

namespace shell {
namespace {

// Serves both as the key of the popup on its window and as the widget name that the style rules
// select by.
constexpr char kDataKey[] = "varnelle-suggestions";
// Fewer rows than this are what the chrome sends; more are not shown.
constexpr int kMostRows = 12;
// In pixels; a narrower field still gets a list this wide.
constexpr int kLeastWidth = 240;

// The period look: a thin dark border, white rows, the selected one in a strong blue.
constexpr char kStyle[] = R"css(
#varnelle-suggestions { background-color: #ffffff; border: 1px solid #7a8a99; }
#varnelle-suggestions list { background-color: #ffffff; }
#varnelle-suggestions row { padding: 2px 6px; border-bottom: 1px solid #eef0f3; }
#varnelle-suggestions row label { color: #1a1a1a; }
#varnelle-suggestions row label.suggestion-address { color: #2f6b2f; }
#varnelle-suggestions row:hover { background-color: #e8f0fb; }
#varnelle-suggestions row:selected { background-color: #3169c6; }
#varnelle-suggestions row:selected label { color: #ffffff; }
)css";

// Remembers just the latest screen, which is enough to keep repeated popups on one screen from
// adding the style again.
void add_style_once(GdkScreen* screen) {
  static GdkScreen* styled = nullptr;
  if (styled == screen) return;
  styled = screen;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

// One label cut with an ellipsis at the end, so a long title or address cannot widen the popup.
GtkWidget* line(const MarkedText& text, const char* style_class) {
  GtkWidget* label = gtk_label_new(nullptr);
  std::string markup = marked_markup(text);
  gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  if (style_class) gtk_style_context_add_class(gtk_widget_get_style_context(label), style_class);
  return label;
}

GtkWidget* make_row(const SuggestionRow& row) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 1);
  gtk_box_pack_start(GTK_BOX(box), line(row.title, nullptr), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), line(row.address, "suggestion-address"), FALSE, FALSE, 0);
  GtkWidget* item = gtk_list_box_row_new();
  gtk_container_add(GTK_CONTAINER(item), box);
  gtk_widget_show_all(item);
  return item;
}

// Position and size of the window's native surface in root coordinates; all zeros while the window
// is not realized.
GdkRectangle frame_of(GtkWindow* window) {
  GdkRectangle frame{};
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  if (!native) return frame;
  gdk_window_get_origin(native, &frame.x, &frame.y);
  frame.width = gdk_window_get_width(native);
  frame.height = gdk_window_get_height(native);
  return frame;
}

bool same(const GdkRectangle& a, const GdkRectangle& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

std::string marked_markup(const MarkedText& pieces) {
  std::string markup;
  for (size_t i = 0; i < pieces.size(); ++i) {
    char* escaped = g_markup_escape_text(pieces[i].c_str(), -1);
    // Odd positions are bold, so text that starts with a bold part needs an empty piece at
    // position 0.
    bool bold = i % 2 == 1;
    if (bold) markup += "<b>";
    markup += escaped;
    if (bold) markup += "</b>";
    g_free(escaped);
  }
  return markup;
}

SuggestionPopup& SuggestionPopup::of(GtkWidget* view) {
  // The popup is keyed to the top-level window, so all views in one window share it.
  GtkWidget* toplevel = gtk_widget_get_toplevel(view);
  auto* popup = static_cast<SuggestionPopup*>(g_object_get_data(G_OBJECT(toplevel), kDataKey));
  if (popup) return *popup;
  popup = new SuggestionPopup(GTK_WINDOW(toplevel));
  g_object_set_data_full(G_OBJECT(toplevel), kDataKey, popup,
                         [](gpointer data) { delete static_cast<SuggestionPopup*>(data); });
  // Gone while the window still is, so that its signals can still be let go.
  g_signal_connect(toplevel, "destroy", G_CALLBACK(+[](GtkWidget* window, gpointer) {
                     // Clearing the data runs the deleter above, while the parent can still have
                     // its handlers disconnected. The finalizer then finds nothing left to delete.
                     g_object_set_data(G_OBJECT(window), kDataKey, nullptr);
                   }),
                   nullptr);
  return *popup;
}

SuggestionPopup::SuggestionPopup(GtkWindow* parent) : parent_(parent) {
  add_style_once(gtk_widget_get_screen(GTK_WIDGET(parent)));
  window_ = gtk_window_new(GTK_WINDOW_POPUP);
  // The popup keeps a reference of its own, so `window_` stays a valid pointer even if GTK
  // destroys the window before the destructor runs.
  g_object_ref_sink(window_);
  gtk_widget_set_name(window_, kDataKey);
  gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_COMBO);
  gtk_window_set_transient_for(GTK_WINDOW(window_), parent);
  // Together with the next setting and the rows' refusal of focus, this leaves the keyboard in the
  // field while the list is up.
  gtk_window_set_accept_focus(GTK_WINDOW(window_), FALSE);
  gtk_window_set_focus_on_map(GTK_WINDOW(window_), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  rows_ = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(rows_), GTK_SELECTION_SINGLE);
  gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(rows_), TRUE);
  gtk_widget_set_can_focus(rows_, FALSE);
  AtkObject* accessible = gtk_widget_get_accessible(rows_);
  if (accessible) atk_object_set_name(accessible, "Address suggestions");
  g_signal_connect(rows_, "row-activated", G_CALLBACK(on_row_activated), this);
  gtk_container_add(GTK_CONTAINER(window_), rows_);
  gtk_widget_show(rows_);
  // Their ids are kept because the parent outlives this object's handlers: the destructor must
  // disconnect them or they would be called with a dangling pointer.
  for (const char* name : {"configure-event", "focus-out-event", "unmap-event"})
    parent_handlers_.push_back(g_signal_connect(parent, name, G_CALLBACK(on_parent_changed), this));
}

SuggestionPopup::~SuggestionPopup() {
  for (gulong handler : parent_handlers_) g_signal_handler_disconnect(parent_, handler);
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

bool SuggestionPopup::shown() const { return gtk_widget_get_visible(window_); }

void SuggestionPopup::show(GtkWidget* view, const SuggestionList& list, Closed closed) {
  // Showing again while the list is up replaces the earlier callback without calling it.
  closed_ = std::move(closed);
  fill(list);
  place(view, list);
  // The reference against which on_parent_changed tells a real move from a configure event that
  // changes nothing.
  parent_frame_ = frame_of(parent_);
  gtk_widget_show(window_);
}

void SuggestionPopup::hide() {
  closed_ = nullptr;
  gtk_widget_hide(window_);
}

void SuggestionPopup::fill(const SuggestionList& list) {
  GList* old = gtk_container_get_children(GTK_CONTAINER(rows_));
  for (GList* node = old; node; node = node->next) gtk_widget_destroy(GTK_WIDGET(node->data));
  g_list_free(old);
  // With 20 rows given, the first 12 are shown.
  int count = std::min<int>(static_cast<int>(list.rows.size()), kMostRows);
  for (int i = 0; i < count; ++i) gtk_container_add(GTK_CONTAINER(rows_), make_row(list.rows[i]));
  // An index outside the shown rows, such as 12 when there are 12, yields null and leaves nothing
  // selected.
  GtkListBoxRow* selected = list.selected ? gtk_list_box_get_row_at_index(GTK_LIST_BOX(rows_), *list.selected) : nullptr;
  if (selected) gtk_list_box_select_row(GTK_LIST_BOX(rows_), selected);
  else gtk_list_box_unselect_all(GTK_LIST_BOX(rows_));
}

// Right under the field, as wide as it is; the height is the rows' own.
void SuggestionPopup::place(GtkWidget* view, const SuggestionList& list) {
  int x = 0, y = 0;
  // Turns the lower left corner of the anchor from view into window coordinates; fractions are cut
  // off. With y 40 and height 24.5, the list starts 64 pixels down the view.
  gtk_widget_translate_coordinates(view, GTK_WIDGET(parent_), static_cast<int>(list.x),
                                   static_cast<int>(list.y + list.height), &x, &y);
  GdkRectangle parent = frame_of(parent_);
  int width = std::max(kLeastWidth, static_cast<int>(list.width));
  gtk_widget_set_size_request(window_, width, -1);
  // Height 1 is less than the rows ask for, so GTK raises it to their size and a shorter list does
  // not keep the height of a longer one.
  gtk_window_resize(GTK_WINDOW(window_), width, 1);
  gtk_window_move(GTK_WINDOW(window_), parent.x + x, parent.y + y);
}

void SuggestionPopup::close_by_itself() {
  // One loss of the window can bring several events; after the first has closed the list, the
  // others stop here.
  if (!shown()) return;
  Closed closed = std::move(closed_);
  hide();
  // Called last, when the popup is hidden and its state cleared, so the callback may show a new
  // list.
  if (closed) closed(std::nullopt);
}

void SuggestionPopup::on_row_activated(GtkListBox*, GtkListBoxRow* row, gpointer data) {
  auto* self = static_cast<SuggestionPopup*>(data);
  Closed closed = std::move(self->closed_);
  // Read while the row is still in the list; hiding first could let a refill destroy it.
  int index = gtk_list_box_row_get_index(row);
  self->hide();
  if (closed) closed(index);
}

bool SuggestionPopup::pointer_inside() const {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer || !gtk_widget_get_realized(window_)) return false;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkRectangle frame = frame_of(GTK_WINDOW(window_));
  // Right and bottom edges are exclusive: a popup at x 100 with width 240 covers 100 to 339.
  return x >= frame.x && y >= frame.y && x < frame.x + frame.width && y < frame.y + frame.height;
}

// The window moved, changed its size or lost the keyboard: the list would point at nothing.
// Without a window manager the keyboard follows the pointer, onto the list itself.
gboolean SuggestionPopup::on_parent_changed(GtkWidget*, GdkEvent* event, gpointer data) {
  auto* self = static_cast<SuggestionPopup*>(data);
  bool moved = event->type == GDK_CONFIGURE && !same(frame_of(self->parent_), self->parent_frame_);
  // Losing focus to the list itself must not close it, or a click on a row would find it gone.
  bool left = event->type == GDK_FOCUS_CHANGE && !self->pointer_inside();
  if (moved || left || event->type == GDK_UNMAP) self->close_by_itself();
  // The parent's other handlers still see the event.
  return FALSE;
}

}  // namespace shell
