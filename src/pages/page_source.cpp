/*
 * Shows a page's source in a new tab and saves a page by its address. For the source, a step
 * posted to the GUI thread checks the page and starts an asynchronous read of its main resource;
 * the result returns through a channel to the waiting coroutine. open_source_page then creates a
 * child view from the text, with hooks that hold it to that one document. Saving needs no read: it
 * passes the page's address to the download manager.
 */
#include "pages/page_source.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/use_awaitable.hpp>

#include "pages/hooks.h"
#include "pages/page_watch.h"

namespace varnelle {
namespace {

// What the engine received for a page's main resource.
struct Source {
  std::string address{};  // the page's own, canonical
  std::string text{};
  std::string encoding{};  // from the response's Content-Type, or empty
  std::string failure{};   // why there is none
};

using SourceChannel = asio::experimental::concurrent_channel<void(asio::error_code, Source)>;

// Gives an empty string when the response, its headers, the content type or the charset parameter
// is missing. The parameter table belongs to the caller here, so the value is copied out before
// the table is released.
std::string charset_of(WebKitWebResource* resource) {
  WebKitURIResponse* response = webkit_web_resource_get_response(resource);
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  GHashTable* params = nullptr;
  const char* type = headers ? soup_message_headers_get_content_type(headers, &params) : nullptr;
  std::string charset;
  if (type && params) {
    const char* value = static_cast<const char*>(g_hash_table_lookup(params, "charset"));
    if (value) charset = value;
  }
  if (params) g_hash_table_unref(params);
  return charset;
}

// Travels through the engine's C callback as a raw pointer. Its share in the channel keeps the
// channel alive until the data arrives, even if the waiting coroutine has ended by then.
struct Reading {
  std::shared_ptr<SourceChannel> channel;
  Source source;
};

// Takes back ownership of the Reading made in read_source, so it is freed on either path. A failed
// read still sends an answer, because the coroutine would otherwise go on waiting.
void on_data(GObject* object, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reading> reading(static_cast<Reading*>(data));
  gsize size = 0;
  guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(object), result, &size, nullptr);
  if (bytes) {
    reading->source.text.assign(reinterpret_cast<const char*>(bytes), size);
    g_free(bytes);
  } else {
    reading->source.failure = kSourceUnread;
  }
  reading->channel->try_send(asio::error_code{}, std::move(reading->source));
}

// GUI thread: starts reading the page's main resource; the answer goes to `channel`.
void read_source(WebKitWebView* native, const std::shared_ptr<SourceChannel>& channel) {
  auto answer = [&](const char* failure) { channel->try_send(asio::error_code{}, Source{.failure = failure}); };
  const char* uri = webkit_web_view_get_uri(native);
  auto address = url::parse(uri ? uri : "");
  WebKitWebResource* resource = webkit_web_view_get_main_resource(native);
  // The address is judged before the resource, so a page that is no web page gets kNoSource, while
  // a web page that is still loading gets kSourceUnread.
  if (!address || !allow_page(*address)) return answer(kNoSource);
  if (!resource || webkit_web_view_is_loading(native)) return answer(kSourceUnread);
  // Address and charset are recorded now, together with the resource they describe: by the time
  // the data arrives the view may already be showing another page.
  auto* reading = new Reading{channel, Source{.address = address->href(), .encoding = charset_of(resource)}};
  webkit_web_resource_get_data(resource, nullptr, on_data, reading);
}

asio::awaitable<Source> page_source(shell::App& app, const shell::ViewRef& page) {
  // Room for one message lets the GUI thread leave its answer with try_send without waiting for a
  // receiver. Each path through the posted step sends a single answer, so one place is enough.
  auto channel = std::make_shared<SourceChannel>(co_await asio::this_coro::executor, 1);
  auto posted = app.post([page, channel] {
    if (!page->alive()) {
      channel->try_send(asio::error_code{}, Source{.failure = kTabClosed});
      return;
    }
    read_source(page->native(), channel);
  });
  if (!posted) co_return Source{.failure = posted.error()};
  auto [error, source] = co_await channel->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  if (error) co_return Source{.failure = kSourceUnread};
  co_return std::move(source);
}

// The source's view shows its one document: it follows no link, opens nothing, downloads
// nothing, and asks for nothing. Keys and focus work as in any tab.
shell::ChildHooks source_hooks(shell::App& app, TabId id, const std::string& shown) {
  // Starts from the hooks of an ordinary page, so whatever is not replaced below behaves as in any
  // tab. A hook added to page_hooks therefore reaches source tabs too, unless it is overridden
  // here.
  shell::ChildHooks hooks = page_hooks(app, id, true);
  auto own = [shown](const std::string& uri) { return uri == shown; };
  hooks.navigation = own;
  hooks.document = own;
  hooks.redirect = [](const std::string&, const std::string&) { return false; };
  hooks.new_window = [](const std::string&) {};
  // The start of the load is not reported. The commit is reported as loading and later moments as
  // done, each with the source address and not the one the engine passes.
  hooks.load = [&app, id, shown](shell::WebView&, const std::string&, shell::LoadMoment moment) {
    if (moment == shell::LoadMoment::started) return;
    emit_page(app, {.id = id, .url = shown, .loading = moment == shell::LoadMoment::committed, .user = true});
  };
  hooks.title = nullptr;
  hooks.stayed = nullptr;
  hooks.permission = nullptr;
  hooks.download = nullptr;
  hooks.display = [own](shell::WebView&, const std::string& uri) { return own(uri); };
  hooks.fullscreen = nullptr;
  return hooks;
}

}  // namespace

// The prefix also keeps such an address out of allow_page, which takes only http and https, so a
// source tab cannot have its own source opened.
std::string source_address(const url::Url& page) { return "view-source:" + page.href(); }

// GCC 12 sees the coroutine frame's allocation through asio's recycling allocator (inlined down
// to aligned_alloc) but not its release through the frame's own operator delete (which ends in
// free), and takes the pair for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// `source` is the tab that is read and `id` the one that is created. The page limit is checked
// before the read, so a tab that would be refused costs no reading.
asio::awaitable<Answer> open_source_page(shell::App& app, const shell::ViewRef& caller, TabId id, TabId source) {
  auto page = get_page(app, source);
  if (!page) co_return shell::Failure{page.error()};
  if (refuse_another_page(app, id)) co_return shell::fail(kTooManyPages);
  Source read = co_await page_source(app, page.value());
  if (!read.failure.empty()) co_return shell::fail(read.failure);
  auto address = url::parse(read.address);
  if (!address) co_return shell::fail(kNoSource);
  shell::ChildSpec spec;
  spec.label = page_label(id);
  spec.url = source_address(*address);
  spec.plain_text = std::move(read.text);
  spec.encoding = std::move(read.encoding);
  // The hooks compare addresses with spec.url, so it must be set before this line.
  spec.hooks = source_hooks(app, id, spec.url);
  std::string window = caller->label();
  auto created = co_await app.add_child(std::move(window), std::move(spec));
  if (!created) co_return shell::Failure{created.error()};
  // The new view stays hidden until present_page selects its tab.
  if (auto hidden = created.value()->hide(); !hidden) co_return shell::Failure{hidden.error()};
  co_return std::string("null");
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

asio::awaitable<Answer> save_page(shell::App& app, TabId id) {
  auto page = get_page(app, id);
  if (!page) co_return shell::Failure{page.error()};
  shell::ViewRef view = page.value();
  // Two layers of result come back: the outer one tells whether the step ran at all, the inner one
  // holds the refusal text, or nothing when save_as was called. The final null therefore says
  // nothing about how the download went.
  std::function<std::optional<std::string>(WebKitWebView*)> step = [&app, view](WebKitWebView* native) -> std::optional<std::string> {
    const char* uri = webkit_web_view_get_uri(native);
    auto address = url::parse(uri ? uri : "");
    if (!address || !allow_page(*address)) return kNotSaved;
    app.downloads().save_as(*view, address->href());
    return std::nullopt;
  };
  auto refused = co_await view->run<std::optional<std::string>>(std::move(step));
  if (!refused) co_return shell::Failure{refused.error()};
  if (refused.value()) co_return shell::fail(*refused.value());
  co_return std::string("null");
}

}  // namespace varnelle
