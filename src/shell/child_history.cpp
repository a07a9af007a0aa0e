/*
 * Carries a web view's back and forward list from one view to another as bytes. Restoring hands
 * the bytes to the engine first and judges the outcome afterwards, by reading the list back out of
 * the view with the same walk that gathers addresses. Loading is a separate last step, to be taken
 * only once the restore has answered true.
 */
#include "shell/child_history.h"

namespace shell {
namespace {

// Adds exactly two strings per item, with an empty one for a missing address: one entry back, the
// current one and one forward give six.
void add_entry(std::vector<std::string>& addresses, WebKitBackForwardListItem* item) {
  for (const char* uri : {webkit_back_forward_list_item_get_uri(item), webkit_back_forward_list_item_get_original_uri(item)})
    addresses.emplace_back(uri ? uri : "");
}

}  // namespace

std::vector<std::string> history_addresses(WebKitWebView* native) {
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(native);
  std::vector<std::string> addresses;
  GList* back = webkit_back_forward_list_get_back_list(list);
  for (GList* entry = back; entry; entry = entry->next) add_entry(addresses, WEBKIT_BACK_FORWARD_LIST_ITEM(entry->data));
  // Frees only the list's cells; the items stay the engine's.
  g_list_free(back);
  if (WebKitBackForwardListItem* current = webkit_back_forward_list_get_current_item(list)) add_entry(addresses, current);
  GList* forward = webkit_back_forward_list_get_forward_list(list);
  for (GList* entry = forward; entry; entry = entry->next) add_entry(addresses, WEBKIT_BACK_FORWARD_LIST_ITEM(entry->data));
  g_list_free(forward);
  return addresses;
}

std::string serialized_history(WebKitWebView* native) {
  WebKitWebViewSessionState* state = webkit_web_view_get_session_state(native);
  GBytes* bytes = webkit_web_view_session_state_serialize(state);
  webkit_web_view_session_state_unref(state);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // Copied by size, since the bytes may contain zeros, and before the unref that may free them.
  std::string serialized(data ? data : "", data ? size : 0);
  g_bytes_unref(bytes);
  return serialized;
}

bool restore_history(WebKitWebView* native, const std::string& serialized, const std::string& current_uri,
                     const std::function<bool(const std::string& uri)>& keep) {
  GBytes* bytes = g_bytes_new(serialized.data(), serialized.size());
  // Bytes that are no session state of the engine's decode to none.
  WebKitWebViewSessionState* state = webkit_web_view_session_state_new(bytes);
  g_bytes_unref(bytes);
  if (!state) return false;
  webkit_web_view_restore_session_state(native, state);
  webkit_web_view_session_state_unref(state);
  WebKitBackForwardListItem* current = webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(native));
  const char* uri = current ? webkit_back_forward_list_item_get_uri(current) : nullptr;
  // An empty list has no current entry and is refused here.
  if (!uri || current_uri != uri) return false;
  // `keep` also sees original addresses and the empty strings of missing ones; a single refusal
  // rejects the whole list.
  for (const std::string& address : history_addresses(native))
    if (!keep(address)) return false;
  return true;
}

void load_current_entry(WebKitWebView* native) {
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(native);
  // Going to the item moves within the list, where loading its address would add an entry and drop
  // those ahead.
  if (WebKitBackForwardListItem* current = webkit_back_forward_list_get_current_item(list))
    webkit_web_view_go_to_back_forward_list_item(native, current);
}

}  // namespace shell
