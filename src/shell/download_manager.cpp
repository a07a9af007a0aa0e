#include "shell/download_manager.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "shell/download_gate.h"
#include "shell/view_record.h"
#include "desktop/file_requests.h"
#include "downloads/download_names.h"
#include "shell/gobject_ptr.h"

namespace shell {

// Progress goes out at most this often; the last bytes of a burst follow within it.
constexpr guint kProgressIntervalMs = 250;
// Enough numbered names to find a free one in any folder a person keeps.
constexpr int kMaxNumberedNames = 10000;
// Marks a download that asks where before it writes anything.
constexpr const char* kAskWhereKey = "varnelle-ask-where";

struct DownloadManager::Entry {
  std::function<void(const DownloadReport&)> notify;
  UnfinishedDownloads* unfinished = nullptr;
  DownloadReport report;
  GObjectPtr<WebKitDownload> download;
  std::string folder;
  std::string partial;   // our file beside the final name while the data comes in
  std::string saved;     // the final path, once done
  std::string stopped;   // why we stopped it ourselves, if we did
  guint progress_timer = 0;
  GtkFileChooserNative* chooser = nullptr;  // asking where, for a download saved "as"
  bool replace = false;  // the chooser confirmed replacing the file of the chosen name
  bool quiet = false;    // cancelled in the chooser: never announced, so never reported
  // Waiting for the user's word: the engine holds it before its destination, and the chrome
  // hears nothing of it until it goes ahead. One refused ends unreported.
  std::string view_label;
  bool waiting = false;
  std::optional<std::string> suggested;  // the engine asked for a destination meanwhile
  bool unreported = false;
  bool ended = false;  // the engine has finished with it, and the chrome heard the end
};

namespace {

using Entry = DownloadManager::Entry;

std::string error_text(int code) { return std::strerror(code); }

// A message as the end of a sentence.
std::string sentence(std::string text) {
  if (text.empty()) text = "unknown error";
  if (text.back() != '.' && text.back() != '!' && text.back() != '?') text += '.';
  return text;
}

std::string folder_or_fallback(const char* configured) {
  const char* home = g_get_home_dir();
  if (configured && *configured) {
    char* canonical = g_canonicalize_filename(configured, nullptr);
    char* canonical_home = g_canonicalize_filename(home, nullptr);
    bool is_home = g_strcmp0(canonical, canonical_home) == 0;
    std::string folder = canonical;
    g_free(canonical);
    g_free(canonical_home);
    if (!is_home) return folder;
  }
  char* fallback = g_build_filename(home, "Downloads", nullptr);
  std::string folder = fallback;
  g_free(fallback);
  return folder;
}

Result<std::string> prepare_folder() {
  std::string folder = download_folder();
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0)
    return fail("The download folder " + folder + " cannot be created: " + error_text(errno) + ".");
  if (!g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) return fail("The download folder " + folder + " is not a folder.");
  return folder;
}

std::string base_name(const std::string& path) {
  char* name = g_path_get_basename(path.c_str());
  std::string text = name;
  g_free(name);
  return text;
}

// The name a download goes by before the engine suggests one: the last part of its address.
std::string name_from_uri(const char* uri) {
  std::string text = uri ? uri : "";
  auto cut = text.find_first_of("?#");
  if (cut != std::string::npos) text.resize(cut);
  char* unescaped = g_uri_unescape_string(text.c_str(), nullptr);
  std::string name = plain_file_name(unescaped ? unescaped : text);
  g_free(unescaped);
  return name;
}

void remove_partial(Entry& entry) {
  if (entry.partial.empty()) return;
  g_unlink(entry.partial.c_str());
  // The engine's own working copy, beside our file.
  g_unlink((entry.partial + ".wkdownload").c_str());
  entry.unfinished->remove(entry.partial);
}

// Moves the partial file to the first free "name", "name (1)", …: never over an existing file,
// also when another program creates one meanwhile.
Result<std::string> move_to_free_name(const Entry& entry) {
  if (entry.replace) {
    // The user confirmed replacing that very file in the chooser.
    std::string target = entry.folder + "/" + entry.report.name;
    if (g_rename(entry.partial.c_str(), target.c_str()) == 0) return target;
    return fail(entry.report.name + " could not be saved in " + entry.folder + ": " + error_text(errno) + ".");
  }
  for (int n = 0; n < kMaxNumberedNames; ++n) {
    std::string target = entry.folder + "/" + numbered_file_name(entry.report.name, n);
    if (renameat2(AT_FDCWD, entry.partial.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) break;
    // A file system without that rename: a hard link also refuses to replace anything.
    if (link(entry.partial.c_str(), target.c_str()) == 0) {
      g_unlink(entry.partial.c_str());
      return target;
    }
    if (errno != EEXIST) break;
  }
  int code = errno;
  return fail(entry.report.name + " could not be saved in " + entry.folder + ": " +
              (code == EEXIST ? std::string("every numbered name is taken") : error_text(code)) + ".");
}

std::string failure_text(const GError* error) {
  std::string message = error && error->message ? error->message : "";
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION))
    return sentence("The file could not be written: " + message);
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK))
    return sentence("The transfer broke off: " + message);
  return sentence(message);
}

}  // namespace

std::string download_folder() { return folder_or_fallback(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)); }

// ---- signals of one download ------------------------------------------------------------

namespace {

struct Signals {
  static void send(Entry& entry) {
    if (!entry.quiet && !entry.unreported) entry.notify(entry.report);
  }

  static gboolean decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto& entry = *static_cast<Entry*>(data);
    if (entry.waiting) {
      // Answered later: the engine waits until a destination is set or the download cancelled.
      entry.suggested = suggested ? suggested : "";
      return TRUE;
    }
    return choose_destination(download, entry, suggested ? suggested : "");
  }

  static gboolean choose_destination(WebKitDownload* download, Entry& entry, const std::string& suggested) {
    entry.report.name = plain_file_name(suggested);
    auto folder = prepare_folder();
    if (!folder) return stop(entry, folder.error());
    entry.folder = folder.value();
    if (g_object_get_data(G_OBJECT(download), kAskWhereKey)) return ask_where(entry, download);
    return write_to_folder(entry, download);
  }

  static gboolean write_to_folder(Entry& entry, WebKitDownload* download) {
    std::string path = entry.folder + "/" + partial_file_template(entry.report.name);
    // The file keeps these permissions once renamed: the user's usual ones, by the umask.
    int fd = g_mkstemp_full(path.data(), O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) return stop(entry, "Nothing can be written in " + entry.folder + ": " + error_text(errno) + ".");
    close(fd);
    entry.partial = path;
    entry.unfinished->add(path);
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return stop(entry, entry.report.name + " cannot be named in " + entry.folder + ".");
    // The engine may replace only the empty file just made for it; any other file it would
    // delete when the download fails.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    if (WebKitURIResponse* response = webkit_download_get_response(download))
      entry.report.total = webkit_uri_response_get_content_length(response);
    send(entry);
    return TRUE;
  }

  // A page saved by its address is named as a page, as the engine has no file name for it.
  static std::string suggested_name(const Entry& entry, WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    const char* type = response ? webkit_uri_response_get_mime_type(response) : nullptr;
    bool page = g_strcmp0(type, "text/html") == 0 || g_strcmp0(type, "application/xhtml+xml") == 0;
    if (page && entry.report.name.find('.') == std::string::npos) return entry.report.name + ".html";
    return entry.report.name;
  }

  // The engine holds the download until a destination is set or it is cancelled.
  static gboolean ask_where(Entry& entry, WebKitDownload* download) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
    GtkWindow* parent = top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
    entry.chooser = gtk_file_chooser_native_new("Save As", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    auto* chooser = GTK_FILE_CHOOSER(entry.chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_folder(chooser, entry.folder.c_str());
    gtk_file_chooser_set_current_name(chooser, suggested_name(entry, download).c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(entry.chooser), TRUE);
    g_signal_connect(entry.chooser, "response", G_CALLBACK(chosen), &entry);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(entry.chooser));
    return TRUE;
  }

  static void chosen(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto& entry = *static_cast<Entry*>(data);
    char* path = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr;
    close_chooser(entry);
    if (!path) {
      entry.quiet = true;
      webkit_download_cancel(entry.download.get());
      return;
    }
    char* folder = g_path_get_dirname(path);
    entry.folder = folder;
    entry.report.name = base_name(path);
    // A file of that name now is one the chooser asked about and the user chose to replace.
    entry.replace = g_file_test(path, G_FILE_TEST_EXISTS);
    g_free(folder);
    g_free(path);
    write_to_folder(entry, entry.download.get());
  }

  static void close_chooser(Entry& entry) {
    if (!entry.chooser) return;
    GtkFileChooserNative* chooser = std::exchange(entry.chooser, nullptr);
    g_signal_handlers_disconnect_by_data(chooser, &entry);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser));
    g_object_unref(chooser);
  }

  static gboolean stop(Entry& entry, std::string why) {
    entry.stopped = std::move(why);
    webkit_download_cancel(entry.download.get());
    return TRUE;
  }

  static void received_data(WebKitDownload* download, guint64, gpointer data) {
    auto& entry = *static_cast<Entry*>(data);
    entry.report.received = webkit_download_get_received_data_length(download);
    if (entry.progress_timer) return;
    entry.progress_timer = g_timeout_add(kProgressIntervalMs, +[](gpointer data) -> gboolean {
      auto& entry = *static_cast<Entry*>(data);
      entry.progress_timer = 0;
      if (entry.report.state == DownloadState::running) send(entry);
      return G_SOURCE_REMOVE;
    }, &entry);
  }

  static void failed(WebKitDownload*, GError* error, gpointer data) {
    auto& entry = *static_cast<Entry*>(data);
    if (!entry.stopped.empty()) {
      entry.report.state = DownloadState::failed;
      entry.report.cause = entry.stopped;
    } else if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
      entry.report.state = DownloadState::cancelled;
    } else {
      entry.report.state = DownloadState::failed;
      entry.report.cause = failure_text(error);
    }
    remove_partial(entry);
  }

  static void finished(WebKitDownload* download, gpointer data) {
    auto& entry = *static_cast<Entry*>(data);
    if (entry.progress_timer) g_source_remove(std::exchange(entry.progress_timer, 0));
    if (entry.report.state == DownloadState::running) save(entry, download);
    send(entry);
    entry.ended = true;
  }

  static void save(Entry& entry, WebKitDownload* download) {
    entry.report.received = webkit_download_get_received_data_length(download);
    auto saved = move_to_free_name(entry);
    if (!saved) {
      entry.report.state = DownloadState::failed;
      entry.report.cause = saved.error();
      remove_partial(entry);
      return;
    }
    entry.saved = saved.value();
    entry.unfinished->remove(entry.partial);
    entry.partial.clear();
    entry.report.name = base_name(entry.saved);
    entry.report.state = DownloadState::done;
    if (entry.report.total == 0 || entry.report.total < entry.report.received) entry.report.total = entry.report.received;
  }
};

}  // namespace

// ---- the manager ------------------------------------------------------------------------

DownloadManager::DownloadManager(App& app, DownloadHook hook, ViewOf view_of)
    : app_(app), hook_(std::move(hook)), view_of_(std::move(view_of)) {
  started_handler_ = g_signal_connect(webkit_web_context_get_default(), "download-started", G_CALLBACK(on_started), this);
}

DownloadManager::~DownloadManager() {
  g_signal_handler_disconnect(webkit_web_context_get_default(), started_handler_);
  for (auto& [id, entry] : entries_) {
    if (entry->progress_timer) g_source_remove(entry->progress_timer);
    Signals::close_chooser(*entry);
    g_signal_handlers_disconnect_by_data(entry->download.get(), entry.get());
    if (entry->report.state != DownloadState::running) continue;
    webkit_download_cancel(entry->download.get());
    remove_partial(*entry);
  }
}

void DownloadManager::take_unfinished_list() {
  char* folder = g_build_filename(g_get_user_data_dir(), g_get_prgname(), nullptr);
  unfinished_.take(folder);
  g_free(folder);
}

void DownloadManager::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  auto* manager = static_cast<DownloadManager*>(self);
  DownloadVerdict verdict = manager->admit(download);
  if (verdict != DownloadVerdict::refuse) {
    manager->track(download, verdict == DownloadVerdict::wait);
    return;
  }
  // Refused: it must not reach the engine's own choice of folder either.
  g_signal_connect(download, "decide-destination", G_CALLBACK(+[](WebKitDownload* refused, gchar*, gpointer) -> gboolean {
    webkit_download_cancel(refused);
    return TRUE;
  }), nullptr);
  webkit_download_cancel(download);
}

// Only a child view with a download hook downloads, and only what the hook lets through: a
// response it already judged, or a link the engine saves at once.
DownloadVerdict DownloadManager::admit(WebKitDownload* download) {
  WebKitWebView* native = webkit_download_get_web_view(download);
  ChildHooks* hooks = native ? child_hooks(native) : nullptr;
  ViewRef view = native ? view_of_(native) : nullptr;
  if (!hooks || !view) return DownloadVerdict::refuse;
  const char* requested = webkit_uri_request_get_uri(webkit_download_get_request(download));
  std::string uri = requested ? requested : "";
  if (take_download_grant(native, uri)) return DownloadVerdict::start;
  std::optional<NavigationStart> navigation = end_navigation(native, uri);
  return hooks->download ? hooks->download(*view, DownloadOffer{uri, std::move(navigation)}) : DownloadVerdict::refuse;
}

void DownloadManager::track(WebKitDownload* download, bool waiting) {
  auto entry = std::make_unique<Entry>();
  entry->report.id = next_id_++;
  entry->waiting = waiting;
  if (WebKitWebView* native = webkit_download_get_web_view(download))
    if (ViewRef view = view_of_(native)) entry->view_label = view->label();
  entry->unfinished = &unfinished_;
  entry->report.name = name_from_uri(webkit_uri_request_get_uri(webkit_download_get_request(download)));
  entry->download = GObjectPtr<WebKitDownload>::share(download);
  entry->notify = [this](const DownloadReport& report) {
    if (hook_) hook_(app_, report);
  };
  Entry* data = entry.get();
  g_signal_connect(download, "decide-destination", G_CALLBACK(Signals::decide_destination), data);
  g_signal_connect(download, "received-data", G_CALLBACK(Signals::received_data), data);
  g_signal_connect(download, "failed", G_CALLBACK(Signals::failed), data);
  g_signal_connect(download, "finished", G_CALLBACK(Signals::finished), data);
  entries_.emplace(data->report.id, std::move(entry));
}

void DownloadManager::save_as(WebView& view, const std::string& uri) {
  WebKitWebView* native = view.native();
  if (!native) return;
  // Our own request, the user's act: the gate lets exactly this one through.
  grant_download(native, uri);
  WebKitDownload* download = webkit_web_view_download_uri(native, uri.c_str());
  if (download) {
    g_object_set_data(G_OBJECT(download), kAskWhereKey, GINT_TO_POINTER(1));
    g_object_unref(download);
  }
}

DownloadManager::Entry* DownloadManager::find(std::uint32_t id) {
  auto found = entries_.find(id);
  if (found == entries_.end() || found->second->waiting || found->second->unreported) return nullptr;
  return found->second.get();
}

void DownloadManager::release_waiting(WebView& view, bool go) {
  if (view.alive()) release_deferred(view.native(), go);
  for (auto& [id, entry] : entries_) {
    if (!entry->waiting || entry->view_label != view.label()) continue;
    entry->waiting = false;
    if (!go) {
      entry->unreported = true;
      webkit_download_cancel(entry->download.get());
    } else if (entry->suggested) {
      Signals::choose_destination(entry->download.get(), *entry, *entry->suggested);
    }
  }
}

std::size_t DownloadManager::forget_finished() {
  std::size_t forgotten = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    Entry& entry = *it->second;
    if (!entry.ended) {
      ++it;
      continue;
    }
    if (entry.progress_timer) g_source_remove(std::exchange(entry.progress_timer, 0));
    g_signal_handlers_disconnect_by_data(entry.download.get(), &entry);
    if (!entry.quiet && !entry.unreported) ++forgotten;
    it = entries_.erase(it);
  }
  return forgotten;
}

namespace {

constexpr const char* kUnknownDownload = "That download is not in this session.";

Result<std::string> saved_file(const Entry& entry) {
  if (entry.report.state != DownloadState::done) return fail(entry.report.name + " has not finished downloading.");
  if (!g_file_test(entry.saved.c_str(), G_FILE_TEST_EXISTS))
    return fail(entry.report.name + " is no longer in " + entry.folder + ".");
  return entry.saved;
}

}  // namespace

Result<void> DownloadManager::cancel(std::uint32_t id) {
  Entry* entry = find(id);
  if (!entry) return fail(kUnknownDownload);
  if (entry->report.state != DownloadState::running) return fail(entry->report.name + " is no longer downloading.");
  webkit_download_cancel(entry->download.get());
  return {};
}

void DownloadManager::open(std::uint32_t id, DesktopDone done) {
  Entry* entry = find(id);
  if (!entry) return done(fail(kUnknownDownload));
  auto file = saved_file(*entry);
  if (!file) return done(Failure{file.error()});
  open_with_default_application(file.value(), std::move(done));
}

void DownloadManager::reveal(std::uint32_t id, DesktopDone done) {
  Entry* entry = find(id);
  if (!entry) return done(fail(kUnknownDownload));
  auto file = saved_file(*entry);
  if (file) return show_in_file_manager(file.value(), std::move(done));
  // Nothing saved (yet): the folder it goes to.
  std::string folder = entry->folder.empty() ? download_folder() : entry->folder;
  if (!g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) return done(fail("The download folder " + folder + " does not exist."));
  open_with_default_application(folder, std::move(done));
}

}  // namespace shell
