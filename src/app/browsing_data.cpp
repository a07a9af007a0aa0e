#include "app/browsing_data.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace varnelle {
namespace {

// Everything a website stores through the engine, besides its cached files.
constexpr auto kSiteData = static_cast<WebKitWebsiteDataTypes>(
    WEBKIT_WEBSITE_DATA_COOKIES | WEBKIT_WEBSITE_DATA_LOCAL_STORAGE | WEBKIT_WEBSITE_DATA_SESSION_STORAGE |
    WEBKIT_WEBSITE_DATA_INDEXEDDB_DATABASES | WEBKIT_WEBSITE_DATA_WEBSQL_DATABASES |
    WEBKIT_WEBSITE_DATA_OFFLINE_APPLICATION_CACHE | WEBKIT_WEBSITE_DATA_SERVICE_WORKER_REGISTRATIONS |
    WEBKIT_WEBSITE_DATA_DOM_CACHE | WEBKIT_WEBSITE_DATA_HSTS_CACHE | WEBKIT_WEBSITE_DATA_DEVICE_ID_HASH_SALT |
    WEBKIT_WEBSITE_DATA_ITP);
constexpr auto kCachedFiles =
    static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE);

// One deletion under way: the engine's steps run one after another, each from the last one's
// callback, and the call is answered after the last.
struct Deletion {
  std::shared_ptr<shell::Reply> reply;
  bool site_data = false;
  bool cache = false;
};

WebKitWebsiteDataManager* data_manager() {
  return webkit_web_context_get_website_data_manager(webkit_web_context_get_default());
}

void fail(std::unique_ptr<Deletion> deletion, const char* what, GError* error) {
  std::string why = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  deletion->reply->reject(std::string(what) + ": " + why + ".");
}

void delete_cached_files(std::unique_ptr<Deletion> deletion);

void on_site_data_removed(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Deletion> deletion(static_cast<Deletion*>(data));
  GError* error = nullptr;
  if (!webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error))
    return fail(std::move(deletion), kSiteDataNotDeleted, error);
  delete_cached_files(std::move(deletion));
}

// Only the websites' records are removed. Clearing a type for every origin would also take
// the chrome's own local storage (its favorites, settings and history), which the engine
// keeps beside the websites' but never lists among them.
void on_site_data_fetched(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Deletion> deletion(static_cast<Deletion*>(data));
  GError* error = nullptr;
  GList* records = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
  if (error) return fail(std::move(deletion), kSiteDataNotDeleted, error);
  if (!records) return delete_cached_files(std::move(deletion));
  webkit_website_data_manager_remove(data_manager(), kSiteData, records, nullptr, on_site_data_removed,
                                     deletion.release());
  g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
}

void on_cache_cleared(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Deletion> deletion(static_cast<Deletion*>(data));
  GError* error = nullptr;
  if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error))
    return fail(std::move(deletion), kCacheNotDeleted, error);
  deletion->reply->resolve("null");
}

void delete_cached_files(std::unique_ptr<Deletion> deletion) {
  if (!deletion->cache) return deletion->reply->resolve("null");
  webkit_website_data_manager_clear(data_manager(), kCachedFiles, 0, nullptr, on_cache_cleared, deletion.release());
}

void delete_site_data(std::unique_ptr<Deletion> deletion) {
  if (!deletion->site_data) return delete_cached_files(std::move(deletion));
  webkit_website_data_manager_fetch(data_manager(), kSiteData, nullptr, on_site_data_fetched, deletion.release());
}

}  // namespace

// The download list goes first: it is the shell's own and gone at once, and the engine's
// steps after it need nothing of the application, which may have ended by their callbacks.
void run_delete_browsing_data(shell::App& app, const shell::Call& call, bool cookies, bool cache, bool downloads) {
  if (downloads) app.downloads().forget_finished();
  delete_site_data(std::make_unique<Deletion>(Deletion{call.reply, cookies, cache}));
}

}  // namespace varnelle
