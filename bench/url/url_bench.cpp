// Google Benchmark of the URL parser; "per_url" (time per URL) is the figure to read.
#include <benchmark/benchmark.h>

#include "corpus.h"
#include "url/url.h"

namespace {

const std::string kWptFile = std::string(VARNELLE_SHARED_DIR) + "/testdata/wpt-url/urltestdata.json";

// Parses every input (against its base, parsed beforehand) and serialises the result.
void parse_all(benchmark::State& state, const std::vector<urlbench::Input>& inputs) {
  if (inputs.empty()) {
    state.SkipWithError("no inputs (shared test data absent?)");
    return;
  }
  std::vector<std::optional<url::ParseResult>> bases;
  for (const auto& input : inputs) {
    bases.emplace_back(input.base ? std::optional(url::parse(*input.base)) : std::nullopt);
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const url::Url* base = bases[i] && *bases[i] ? &**bases[i] : nullptr;
      auto result = url::parse(inputs[i].text, base);
      if (result) benchmark::DoNotOptimize(result->href());
      benchmark::DoNotOptimize(result);
    }
  }
  // Shown as time per URL, e.g. "per_url=450ns".
  state.counters["per_url"] = benchmark::Counter(
      static_cast<double>(inputs.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs.size()));
}

void BM_WptInputs(benchmark::State& state) {
  static const auto inputs = urlbench::wpt_inputs(kWptFile);
  parse_all(state, inputs);
}
BENCHMARK(BM_WptInputs);

void BM_GeneratedAddresses(benchmark::State& state) {
  static const auto inputs = urlbench::generated_addresses(20000);
  parse_all(state, inputs);
}
BENCHMARK(BM_GeneratedAddresses);

// The common case alone: ASCII hosts, no IDN and no IPv6.
void BM_GeneratedAsciiHosts(benchmark::State& state) {
  static const auto inputs = [] {
    std::vector<urlbench::Input> ascii;
    for (auto& input : urlbench::generated_addresses(20000)) {
      bool plain = input.text.find('[') == std::string::npos;
      for (char c : input.text) plain = plain && static_cast<unsigned char>(c) < 0x80;
      if (plain) ascii.push_back(std::move(input));
    }
    return ascii;
  }();
  parse_all(state, inputs);
}
BENCHMARK(BM_GeneratedAsciiHosts);

}  // namespace

BENCHMARK_MAIN();
