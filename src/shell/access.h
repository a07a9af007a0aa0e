// Which web view may call which bridge operation, resolved once from the configuration.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "shell/config.h"

namespace shell {

class AccessRules {
 public:
  static AccessRules resolve(const Config& config);
  // Granted only to a web view by its own label, while it shows the shell's own content.
  bool allows(std::string_view label, bool own_content, std::string_view operation) const;

 private:
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> granted_;  // label -> ops
};

}  // namespace shell
