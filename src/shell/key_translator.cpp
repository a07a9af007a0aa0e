#include "shell/key_translator.h"

#include <vector>

namespace shell {
namespace {

using TextViews = std::vector<GtkWidget*>;

// The text views made while a web view is being built, when one is.
TextViews* being_noted = nullptr;
void (*text_view_constructed)(GObject*) = nullptr;

void note_text_view(GObject* object) {
  if (text_view_constructed) text_view_constructed(object);
  if (being_noted) being_noted->push_back(GTK_WIDGET(g_object_ref(object)));
}

// GObject offers no hook on an object's construction, and the engine keeps its text view to
// itself: the class's own step is wrapped, once.
void watch_text_views() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  auto* type_class = G_OBJECT_CLASS(g_type_class_ref(GTK_TYPE_TEXT_VIEW));
  text_view_constructed = type_class->constructed;
  type_class->constructed = note_text_view;
}

// The web view is being disposed of: its key bindings are read no more.
void release_text_views(gpointer data, GObject*) {
  auto* views = static_cast<TextViews*>(data);
  for (GtkWidget* view : *views) {
    gtk_widget_destroy(view);
    g_object_unref(view);
  }
  delete views;
}

}  // namespace

WebKitWebView* with_key_translator_released(const std::function<WebKitWebView*()>& make) {
  watch_text_views();
  TextViews made;
  being_noted = &made;
  WebKitWebView* native = make();
  being_noted = nullptr;
  if (!made.empty()) g_object_weak_ref(G_OBJECT(native), release_text_views, new TextViews(std::move(made)));
  return native;
}

}  // namespace shell
