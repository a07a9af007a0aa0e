/*
 * Puts a short text on a window's overlay and hides it again by a timer. The notice is built the
 * first time a window needs one and then reused: the overlay's object data points to it, and the
 * notice's own data holds its label and the id of its running timer. Showing it again changes the
 * text and restarts the timer, while hiding stops the timer and keeps the widget.
 */
#include "fullscreen/notice.h"

namespace shell {
namespace {

constexpr const char* kNoticeKey = "varnelle-fullscreen-notice";  // on the overlay
constexpr const char* kTimerKey = "varnelle-notice-timer";        // on the notice
constexpr const char* kLabelKey = "varnelle-notice-label";        // on the notice
constexpr const char* kStyleClass = "varnelle-fullscreen-notice";

// The period's on-screen display: a dark glossy plate with a fine light rim and white text.
constexpr const char* kNoticeStyle = R"css(
.varnelle-fullscreen-notice {
  background-color: #262626;
  background-image: linear-gradient(to bottom, #4b4b4b, #2a2a2a 50%, #1b1b1b 50%, #111111);
  border: 1px solid #000000;
  border-radius: 7px;
  box-shadow: inset 0 1px rgba(255, 255, 255, 0.28), 0 2px 6px rgba(0, 0, 0, 0.5);
  padding: 11px 20px;
}
.varnelle-fullscreen-notice label {
  color: #ffffff;
  font-family: sans-serif;
  font-size: 14px;
  font-weight: bold;
  text-shadow: 0 1px #000000;
}
)css";

GtkCssProvider* notice_style() {
  static GtkCssProvider* provider = [] {
    GtkCssProvider* made = gtk_css_provider_new();
    gtk_css_provider_load_from_data(made, kNoticeStyle, -1, nullptr);
    return made;
  }();
  return provider;
}

// A provider added to a style context reaches that widget alone, not its children, so the box and
// its label are each given it.
void style(GtkWidget* widget) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(notice_style()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Null when the window holds no child or one that is not an overlay; showing and hiding then do
// nothing.
GtkOverlay* overlay_of(GtkWidget* window) {
  GtkWidget* child = GTK_IS_BIN(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
  return GTK_IS_OVERLAY(child) ? GTK_OVERLAY(child) : nullptr;
}

GtkWidget* existing_notice(GtkOverlay* overlay) {
  return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(overlay), kNoticeKey));
}

// GLib never gives a source the id 0, so missing data reads as no timer. The stored id must belong
// to a live source, which is why the timer clears it when it fires.
void stop_timer(GtkWidget* notice) {
  if (guint timer = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(notice), kTimerKey))) g_source_remove(timer);
  g_object_set_data(G_OBJECT(notice), kTimerKey, nullptr);
}

GtkWidget* make_notice(GtkOverlay* overlay) {
  GtkWidget* notice = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  GtkWidget* label = gtk_label_new("");
  gtk_widget_set_name(notice, "fullscreen-notice");
  gtk_style_context_add_class(gtk_widget_get_style_context(notice), kStyleClass);
  style(notice);
  style(label);
  gtk_container_add(GTK_CONTAINER(notice), label);
  g_object_set_data(G_OBJECT(notice), kLabelKey, label);
  gtk_widget_show(label);
  gtk_widget_set_halign(notice, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(notice, GTK_ALIGN_START);
  gtk_widget_set_margin_top(notice, 48);
  // Keeps a show_all on the window from revealing a notice that has no timer to hide it; the label
  // is shown by itself above for the same reason.
  gtk_widget_set_no_show_all(notice, TRUE);
  // A screen reader announces it as it appears.
  atk_object_set_role(gtk_widget_get_accessible(notice), ATK_ROLE_NOTIFICATION);
  gtk_overlay_add_overlay(overlay, notice);
  gtk_overlay_set_overlay_pass_through(overlay, notice, TRUE);
  g_object_set_data(G_OBJECT(overlay), kNoticeKey, notice);
  // The timer and the overlay hold the notice without a reference: both must let go here, or the
  // timer would hide a freed widget and the next show would reuse it.
  g_signal_connect(notice, "destroy", G_CALLBACK(+[](GtkWidget* notice, gpointer overlay) {
                     stop_timer(notice);
                     g_object_set_data(G_OBJECT(overlay), kNoticeKey, nullptr);
                   }), overlay);
  return notice;
}

}  // namespace

void show_fullscreen_notice(GtkWidget* window, const std::string& text) {
  GtkOverlay* overlay = overlay_of(window);
  if (!overlay) return;
  GtkWidget* notice = existing_notice(overlay);
  if (!notice) notice = make_notice(overlay);
  // Set as plain text, so a character such as < or & is not read as markup.
  gtk_label_set_text(GTK_LABEL(g_object_get_data(G_OBJECT(notice), kLabelKey)), text.c_str());
  atk_object_set_name(gtk_widget_get_accessible(notice), text.c_str());
  // Above every page view, also one added since the last notice.
  gtk_overlay_reorder_overlay(overlay, notice, -1);
  gtk_widget_show(notice);
  // Without this the earlier timer would cut the new time short: shown at 0 s and again at 3 s,
  // the notice would go at 4 s instead of 7 s.
  stop_timer(notice);
  auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(kFullscreenNoticeShown);
  guint timer = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(shown.count()),
                                           +[](gpointer data) -> gboolean {
                                             auto* notice = static_cast<GtkWidget*>(data);
                                             // Returning G_SOURCE_REMOVE ends the source, so its
                                             // id is forgotten first and no later stop_timer
                                             // removes a dead one.
                                             g_object_set_data(G_OBJECT(notice), kTimerKey, nullptr);
                                             gtk_widget_hide(notice);
                                             return G_SOURCE_REMOVE;
                                           }, notice, nullptr);
  g_object_set_data(G_OBJECT(notice), kTimerKey, GUINT_TO_POINTER(timer));
}

void hide_fullscreen_notice(GtkWidget* window) {
  GtkOverlay* overlay = overlay_of(window);
  GtkWidget* notice = overlay ? existing_notice(overlay) : nullptr;
  if (!notice) return;
  stop_timer(notice);
  gtk_widget_hide(notice);
}

}  // namespace shell
