// url_compare: the timing half of compare-node.sh.
//   url_compare --write DIR   writes generated.json and wpt.json (arrays of [input, base])
//   url_compare FILE          parses every entry of FILE repeatedly, prints ns per URL
//   url_compare FILE ROUNDS   the same for exactly ROUNDS rounds (for callgrind)
// Each entry's base is parsed with it on every round, as `new URL(input, base)` does.
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "corpus.h"
#include "url/url.h"

namespace {

void write_inputs(const std::string& path, const std::vector<urlbench::Input>& inputs) {
  nlohmann::json array = nlohmann::json::array();
  for (const auto& input : inputs) {
    array.push_back({input.text, input.base ? nlohmann::json(*input.base) : nlohmann::json()});
  }
  // Lone surrogates read as U+FFFD already; invalid UTF-8 cannot occur here.
  std::ofstream(path) << array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<urlbench::Input> read_inputs(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  std::vector<urlbench::Input> inputs;
  for (const auto& entry : nlohmann::json::parse(text.str())) {
    urlbench::Input input{entry[0].get<std::string>(), std::nullopt};
    if (entry[1].is_string()) input.base = entry[1].get<std::string>();
    inputs.push_back(std::move(input));
  }
  return inputs;
}

std::size_t one_round(const std::vector<urlbench::Input>& inputs) {
  std::size_t sink = 0;
  for (const auto& input : inputs) {
    if (input.base) {
      auto base = url::parse(*input.base);
      if (!base) continue;
      auto result = url::parse(input.text, &*base);
      if (result) sink += result->href().size();
    } else {
      auto result = url::parse(input.text);
      if (result) sink += result->href().size();
    }
  }
  return sink;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write") {
    std::string dir = argv[2];
    write_inputs(dir + "/generated.json", urlbench::generated_addresses(20000));
    write_inputs(dir + "/wpt.json", urlbench::wpt_inputs(std::string(VARNELLE_SHARED_DIR) +
                                                         "/testdata/wpt-url/urltestdata.json"));
    return 0;
  }
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: url_compare --write DIR | url_compare FILE [ROUNDS]\n";
    return 2;
  }
  auto inputs = read_inputs(argv[1]);
  if (inputs.empty()) return 2;
  using Clock = std::chrono::steady_clock;
  if (argc == 3) {
    std::size_t fixed_rounds = std::stoul(argv[2]);
    std::size_t sink = 0;
    auto start = Clock::now();
    for (std::size_t i = 0; i < fixed_rounds; ++i) sink += one_round(inputs);
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                static_cast<double>(fixed_rounds * inputs.size());
    std::cout << ns << (sink == 0 ? " " : "") << "\n";
    return 0;
  }
  std::size_t sink = one_round(inputs);  // warm-up
  std::size_t rounds = 0;
  auto start = Clock::now();
  auto elapsed = Clock::duration::zero();
  while (elapsed < std::chrono::seconds(2)) {
    sink += one_round(inputs);
    ++rounds;
    elapsed = Clock::now() - start;
  }
  double ns = std::chrono::duration<double, std::nano>(elapsed).count() /
              static_cast<double>(rounds * inputs.size());
  std::cout << ns << (sink == 0 ? " " : "") << "\n";
  return 0;
}
