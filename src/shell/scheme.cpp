/*
 * Answers the engine's requests for the app scheme from brotli-compressed assets held in the
 * configuration. Registration hands the engine one long-lived state object, and each request comes
 * back with it. A request first passes the caller's test of its web view, then its path is matched
 * to an asset, unpacked into memory and returned as a stream with its headers. A failure along the
 * way ends the request with an error instead of a response.
 */
#include "shell/scheme.h"

#include <brotli/decode.h>
#include <libsoup/soup.h>

#include <string>
#include <string_view>
#include <vector>

namespace shell {
namespace {

struct SchemeState {
  // Held by pointer, so the configuration must outlive its use by requests.
  const Config* config;
  std::function<bool(WebKitWebView*)> may_serve;
};

// Goes by the ending of the key, case included: "/a.PNG" falls through to the generic binary type.
const char* content_type(std::string_view key) {
  auto ends = [&](std::string_view suffix) { return key.ends_with(suffix); };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".png")) return "image/png";
  if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
  return "application/octet-stream";
}

// Appends the unpacked bytes to `output` in pieces of up to 16384: 40000 bytes come as two full
// buffers and 7232 more. Truncated input ends the loop asking for more input, which counts as
// failure; `output` may then hold a partial file.
bool decompress(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  const std::uint8_t* next_in = input.data();
  size_t available_in = input.size();
  std::uint8_t buffer[16384];
  BrotliDecoderResult result;
  do {
    std::uint8_t* next_out = buffer;
    size_t available_out = sizeof buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    output.insert(output.end(), buffer, next_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  return result == BROTLI_DECODER_RESULT_SUCCESS;
}

void refuse(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* state = static_cast<SchemeState*>(data);
  // Asked before the lookup, so a refused view gets the same answer whether or not the file
  // exists.
  if (!state->may_serve(webkit_uri_scheme_request_get_web_view(request)))
    return refuse(request, "This content is for the browser's own window only.");
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  const Asset* asset = nullptr;
  // The loop runs to the end, so of two assets with the same key the later one is served.
  for (const auto& candidate : state->config->assets)
    if (candidate.key == path) asset = &candidate;
  if (!asset) return refuse(request, "No such file.");

  auto* bytes = new std::vector<std::uint8_t>();
  if (!decompress(asset->brotli, *bytes)) {
    delete bytes;
    return refuse(request, "The file is damaged.");
  }
  // From here the GBytes owns the vector and deletes it with its last reference; the stream keeps
  // a reference of its own while the engine reads.
  GBytes* body = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                            [](gpointer v) { delete static_cast<std::vector<std::uint8_t>*>(v); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_content_type(response, content_type(asset->key));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (asset->key.ends_with(".html"))
    soup_message_headers_append(headers, "Content-Security-Policy", state->config->content_security_policy.c_str());
  soup_message_headers_append(headers, "Content-Type", content_type(asset->key));
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const Config& config,
                         std::function<bool(WebKitWebView*)> may_serve) {
  // The engine keeps a scheme registered for the life of the process; an application built
  // again in the same process (as tests do) takes the registration over.
  static SchemeState* state = nullptr;
  std::string scheme(kAppScheme);
  // The engine holds this very pointer as callback data, so the contents are replaced in place and
  // the object is never freed.
  if (state) {
    *state = SchemeState{&config, std::move(may_serve)};
    return;
  }
  state = new SchemeState{&config, std::move(may_serve)};
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, state, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // Web pages cannot show or link to the shell's own documents.
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, scheme.c_str());
}

}  // namespace shell
