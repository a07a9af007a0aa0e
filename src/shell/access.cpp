/*
 * Flattens the enabled capability sets into one set of operations per web view label, so a check
 * needs only two lookups.
 */
#include "shell/access.h"

#include <algorithm>

namespace shell {

AccessRules AccessRules::resolve(const Config& config) {
  AccessRules rules;
  for (const auto& enabled : config.capabilities) {
    auto set = std::find_if(config.capability_sets.begin(), config.capability_sets.end(),
                            [&](const Capability& c) { return c.name == enabled; });
    // An enabled name without a matching set grants nothing and reports nothing.
    if (set == config.capability_sets.end()) continue;
    for (const auto& permission_name : set->permissions) {
      auto permission = std::find_if(config.permissions.begin(), config.permissions.end(),
                                     [&](const Permission& p) { return p.name == permission_name; });
      if (permission == config.permissions.end()) continue;
      for (const auto& label : set->webviews) {
        auto& ops = rules.granted_[label];
        // Denies follow allows, so allow {a, b} with deny {b} leaves a; a later permission for the
        // same label can add b again.
        for (const auto& op : permission->allow) ops.insert(op);
        for (const auto& op : permission->deny) ops.erase(op);
      }
    }
  }
  return rules;
}

bool AccessRules::allows(std::string_view label, bool own_content, std::string_view operation) const {
  // Grants are kept by label alone, so what the view shows has to be checked here.
  if (!own_content) return false;
  auto ops = granted_.find(label);
  return ops != granted_.end() && ops->second.contains(operation);
}

}  // namespace shell
