// The host parser and host serialisation.
#pragma once

#include <string>
#include <string_view>

namespace url::detail {

// Parses `input` as a host (an opaque host when `is_opaque`) and appends its serialisation
// to `out`, which is left with junk after a failure. Answers nullptr on success, otherwise
// the reason of the failure.
const char* parse_host(std::string_view input, bool is_opaque, std::string& out);

}  // namespace url::detail
