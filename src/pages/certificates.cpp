#include "pages/certificates.h"

#include <nlohmann/json.hpp>

namespace varnelle {

void report_untrusted(shell::App& app, TabId id, const std::string& uri) {
  auto address = url::parse(uri);
  if (!address || !allow_page(*address)) return;
  nlohmann::ordered_json payload;
  payload["id"] = id;
  payload["url"] = address->href();
  auto sent = app.emit("shell", "browser:untrusted", payload.dump());
  (void)sent;  // dropped like every page event that cannot go out
}

}  // namespace varnelle
