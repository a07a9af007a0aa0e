/*
 * Sends a view's back and forward list to the chrome as base64 text and turns such stored text
 * back into the engine's bytes. note_history starts a one-shot timer on the view; when it fires,
 * the list is checked, serialized, encoded and sent. keep_history_entry is the rule for single
 * addresses, and one refused address withholds the whole list.
 */
#include "pages/page_history.h"

#include <glib.h>
#include <webkit2/webkit2.h>

#include "pages/chrome_events.h"
#include "pages/page_watch.h"
#include "shell/child_history.h"

namespace varnelle {
namespace {

constexpr const char* kTimerKey = "varnelle-history-timer";

// Checks strictly before decoding, since GLib's decoder skips characters it does not know. "QQ=="
// passes with two padding signs; "Q===" fails, because only two are counted and the third is then
// an invalid character.
bool base64_text(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  for (char c : text.substr(0, text.size() - padding))
    if (!g_ascii_isalnum(c) && c != '+' && c != '/') return false;
  return true;
}

// The base64 text of the view's history, or nothing when it may not be kept.
std::optional<std::string> history_text(WebKitWebView* native) {
  for (const std::string& address : shell::history_addresses(native))
    if (!keep_history_entry(address)) return std::nullopt;
  std::string serialized = shell::serialized_history(native);
  // The limit counts the serialized bytes, before base64 makes them a third longer.
  if (serialized.empty() || serialized.size() > kHistoryBytesLimit) return std::nullopt;
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(serialized.data()), serialized.size());
  std::string encoded(text);
  g_free(text);
  return encoded;
}

void send_history(shell::App& app, TabId id, WebKitWebView* native) {
  nlohmann::ordered_json payload;
  payload["id"] = id;
  auto text = history_text(native);
  payload["state"] = text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
  tell_chrome(app, "browser:history", payload);
}

}  // namespace

bool keep_history_entry(const std::string& uri) {
  if (uri.size() > kHistoryAddressLimit) return false;
  auto address = url::parse(uri);
  return address && allow_page(*address);
}

std::optional<std::string> stored_history(std::string_view text) {
  // Base64 holds three bytes in four characters.
  if (text.empty() || text.size() > (kHistoryBytesLimit + 2) / 3 * 4 || !base64_text(text)) return std::nullopt;
  // The decoder reads up to a terminating zero, which a string_view does not promise.
  std::string terminated(text);
  gsize size = 0;
  guchar* bytes = g_base64_decode(terminated.c_str(), &size);
  std::string serialized(reinterpret_cast<const char*>(bytes), size);
  g_free(bytes);
  if (serialized.empty() || serialized.size() > kHistoryBytesLimit) return std::nullopt;
  return serialized;
}

void note_history(shell::App& app, TabId id, shell::WebView& view) {
  GObject* native = G_OBJECT(view.native());
  // A waiting timer is not restarted. Changes at 0, 50 and 150 ms give one message at about 200
  // ms; one at 250 ms starts a new timer.
  if (g_object_get_data(native, kTimerKey)) return;
  guint timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(kHistoryDelay.count()),
      +[](gpointer data) -> gboolean {
        // The source goes with the view's object, so while it runs the object is there.
        const auto* key = static_cast<ViewKey*>(data);
        // Stealing skips the destroy function, which would remove the source that is now running.
        // It also clears the key, so a later change can start a timer again.
        g_object_steal_data(G_OBJECT(key->native), kTimerKey);
        if (key->view()) send_history(*key->app, key->id, key->native);
        return G_SOURCE_REMOVE;
      },
      new ViewKey{&app, id, view.native()}, [](gpointer data) { delete static_cast<ViewKey*>(data); });
  // If the view's object goes first, this removes the source, and that in turn deletes its
  // ViewKey.
  g_object_set_data_full(native, kTimerKey, GUINT_TO_POINTER(timer),
                         [](gpointer timer) { g_source_remove(GPOINTER_TO_UINT(timer)); });
}

}  // namespace varnelle
