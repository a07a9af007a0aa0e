// Inputs for the URL benchmarks: generated realistic web addresses and the WPT inputs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace urlbench {

struct Input {
  std::string text;
  std::optional<std::string> base;
};

// `count` http and https addresses, the same on every run: hosts with subdomains, a few
// IDN, IPv4 and IPv6 hosts, ports, paths, queries and fragments.
std::vector<Input> generated_addresses(std::size_t count);

// Every input of the WPT urltestdata file (with its base); empty when the file is absent.
std::vector<Input> wpt_inputs(const std::string& path);

}  // namespace urlbench
