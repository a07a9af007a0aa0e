// A child view's back and forward list as the engine keeps it: read, serialized, and put into
// a new view before its first load.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

namespace shell {

// The addresses of every entry of the view's list, each entry's current and original address.
std::vector<std::string> history_addresses(WebKitWebView* native);

// The engine's own serialization of the view's session state (its list and each entry's state).
std::string serialized_history(WebKitWebView* native);

// Puts `serialized` into a view that has loaded nothing yet. Answers whether the view now
// holds that list, with its current entry at `current_uri` and every address accepted by
// `keep`; otherwise the view may hold part of it, and must not be used.
bool restore_history(WebKitWebView* native, const std::string& serialized, const std::string& current_uri,
                     const std::function<bool(const std::string& uri)>& keep);

// Loads the current entry of a restored list, keeping the entries before and after it.
void load_current_entry(WebKitWebView* native);

}  // namespace shell
