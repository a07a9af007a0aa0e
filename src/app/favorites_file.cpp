/*
 * Shows a native file chooser over the caller's window and, once it closes, reads the chosen file
 * as text or writes the given text to it. A heap-allocated Choice carries the reply, the action
 * and the text from run_favorites_file to on_response, which picks import_from or export_to. The
 * reply is null when nothing was chosen, JSON with the file's name on success, and otherwise a
 * rejection.
 */
#include "app/favorites_file.h"

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <memory>

namespace varnelle {
namespace {

struct Choice {
  std::shared_ptr<shell::Reply> reply;
  FavoritesFileAction action;
  std::string text;
};

// File names can hold arbitrary bytes, so the name is made valid UTF-8 before it goes into JSON or
// a message.
std::string display_name(GFile* file) {
  char* base = g_file_get_basename(file);
  std::string name = base ? base : "";
  g_free(base);
  char* valid = g_utf8_make_valid(name.c_str(), -1);
  name = valid;
  g_free(valid);
  return name;
}

std::string answer_json(const nlohmann::json& answer) {
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A file that is not a regular file, or too large, is refused before anything is read.
void import_from(GFile* file, shell::Reply& reply) {
  std::string name = display_name(file);
  char* path = g_file_get_path(file);
  // GIO gives no path for a file that has no local one.
  if (!path) return reply.reject("Wanderpane can only import a file on this computer.");
  struct stat info {};
  bool regular = stat(path, &info) == 0 && S_ISREG(info.st_mode);
  if (regular && static_cast<std::size_t>(info.st_size) > kMostFavoritesFileBytes) {
    g_free(path);
    return reply.reject(kFavoritesFileTooLarge);
  }
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  // For a path that is not a regular file nothing is opened and error stays null, which selects
  // the "it is not a file" text below.
  bool read = regular && g_file_get_contents(path, &contents, &length, &error);
  g_free(path);
  if (!read) {
    std::string why = error ? error->message : "it is not a file";
    if (error) g_error_free(error);
    return reply.reject("Wanderpane could not read " + name + ": " + why + ".");
  }
  // The file may have grown since stat, so the length really read is checked too; exactly the
  // limit passes.
  if (length > kMostFavoritesFileBytes) {
    g_free(contents);
    return reply.reject(kFavoritesFileTooLarge);
  }
  // With an explicit length, NUL bytes count as invalid and are replaced, so the std::string built
  // from the result is not cut short.
  char* valid = g_utf8_make_valid(contents, static_cast<gssize>(length));
  g_free(contents);
  nlohmann::json answer = {{"name", name}, {"text", std::string(valid)}};
  g_free(valid);
  reply.resolve(answer_json(answer));
}

void export_to(GFile* file, const std::string& text, shell::Reply& reply) {
  std::string name = display_name(file);
  GError* error = nullptr;
  // Written beside the file and renamed over it: a failed write leaves the old file whole.
  if (!g_file_replace_contents(file, text.data(), text.size(), nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr,
                               &error)) {
    std::string why = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return reply.reject("Wanderpane could not write " + name + ": " + why + ".");
  }
  reply.resolve(answer_json({{"name", name}}));
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back the Choice released to the signal, so it is freed on every path.
  std::unique_ptr<Choice> choice(static_cast<Choice*>(data));
  // The chooser returns a new reference, dropped below; cancelling or closing the dialog leaves
  // file null.
  GFile* file = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)) : nullptr;
  if (!file) choice->reply->resolve("null");
  else if (choice->action == FavoritesFileAction::import_file) import_from(file, *choice->reply);
  else export_to(file, choice->text, *choice->reply);
  if (file) g_object_unref(file);
  // Drops the reference from gtk_file_chooser_native_new, which kept the dialog alive while it was
  // shown.
  g_object_unref(dialog);
}

void add_filters(GtkFileChooser* chooser) {
  GtkFileFilter* bookmarks = gtk_file_filter_new();
  gtk_file_filter_set_name(bookmarks, "Bookmarks files (HTML)");
  gtk_file_filter_add_pattern(bookmarks, "*.html");
  gtk_file_filter_add_pattern(bookmarks, "*.htm");
  gtk_file_chooser_add_filter(chooser, bookmarks);
  GtkFileFilter* all = gtk_file_filter_new();
  gtk_file_filter_set_name(all, "All files");
  gtk_file_filter_add_pattern(all, "*");
  gtk_file_chooser_add_filter(chooser, all);
}

}  // namespace

void run_favorites_file(shell::App&, const shell::Call& call, FavoritesFileAction action, std::string text) {
  WebKitWebView* view = call.caller ? call.caller->native() : nullptr;
  GtkWidget* toplevel = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  // For a widget outside any window gtk_widget_get_toplevel returns the topmost widget, not null,
  // so its type is checked as well.
  if (!toplevel || !GTK_IS_WINDOW(toplevel)) return call.reply->reject(kNoChooserWindow);
  bool importing = action == FavoritesFileAction::import_file;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      importing ? "Import Favorites" : "Export Favorites", GTK_WINDOW(toplevel),
      importing ? GTK_FILE_CHOOSER_ACTION_OPEN : GTK_FILE_CHOOSER_ACTION_SAVE, importing ? "_Import" : "_Export",
      "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_filters(chooser);
  if (!importing) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, "bookmarks.html");
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* choice = new Choice{call.reply, action, std::move(text)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), choice);
  // Returns without waiting for the user; on_response answers the call later.
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace varnelle
