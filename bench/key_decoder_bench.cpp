// Key input under a flood: an escape sequence of 8 MB and 8 MB of text,
// fed in the 4 KB pieces in which a pipe delivers them. Both must take time
// in proportion to their length.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "platform/key_decoder.h"

namespace kalvost::host {
namespace {

constexpr std::size_t kFlood = 8 << 20;

std::size_t DecodeInPieces(const std::string& input, bool terminal) {
  KeyDecoder d;
  d.SetTerminalInput(terminal);
  KeyEvent k;
  std::size_t keys = 0;
  for (std::size_t at = 0; at < input.size(); at += 4096) {
    d.Feed(std::string_view(input).substr(at, 4096));
    while (d.Next(k, false)) ++keys;
  }
  while (d.Next(k, true)) ++keys;
  return keys;
}

void BM_LongEscapeSequence(benchmark::State& state) {
  const std::string input = "\x1b[" + std::string(kFlood, '7') + "~";
  for (auto _ : state) {
    benchmark::DoNotOptimize(_);
    benchmark::DoNotOptimize(DecodeInPieces(input, state.range(0) != 0));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_LongEscapeSequence)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlainText(benchmark::State& state) {
  const std::string input(kFlood, 'a');
  for (auto _ : state) {
    benchmark::DoNotOptimize(_);
    benchmark::DoNotOptimize(DecodeInPieces(input, false));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_PlainText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalvost::host
