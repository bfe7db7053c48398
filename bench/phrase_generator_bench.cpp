#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "generate/phrase.h"
#include "generate/phrase_generator.h"
#include "generate/random_source.h"

namespace quavrix {
namespace {

constexpr int kPhrasesPerRun = 45;
constexpr double kSeedValue = 43200.0;  // noon

// The 45 phrases of one run from a freshly seeded source.
void BM_RunPhrases(benchmark::State& state) {
  for (auto _ : state) {
    double value = kSeedValue;
    benchmark::DoNotOptimize(value);
    RandomSource source;
    source.seed(value);
    PhraseGenerator generator(source);
    for (int phrase = 0; phrase < kPhrasesPerRun; ++phrase) {
      Phrase made = generator.nextPhrase();
      benchmark::DoNotOptimize(made);
    }
  }
}
BENCHMARK(BM_RunPhrases);

// The floor for BM_RunPhrases: the same 810 draws and the same rounding as a
// bare 64-bit integer loop into a fixed 18-byte buffer.
void BM_PlainLoop(benchmark::State& state) {
  static constexpr char kSymbols[] = " abcdefg123456789+-";
  struct Buffer {
    char symbols[18];
    std::size_t length;
  };
  for (auto _ : state) {
    std::uint64_t x = 0x58E5ULL << 8;  // the seeded state at noon
    benchmark::DoNotOptimize(x);
    for (int phrase = 0; phrase < kPhrasesPerRun; ++phrase) {
      Buffer buffer;
      std::size_t length = 0;
      for (int draw = 0; draw < 18; ++draw) {
        x = (0xFD43FDULL * x + 0xC39EC3ULL) & 0xFFFFFFULL;
        const std::uint64_t v = 18 * x;
        const std::uint64_t q = v >> 24;
        const std::uint64_t r = v & 0xFFFFFF;
        const std::uint64_t index = q + (r > 0x800000 || (r == 0x800000 && (q & 1) != 0) ? 1 : 0);
        buffer.symbols[length] = kSymbols[index];
        length += index != 0 ? 1 : 0;
      }
      buffer.length = length;
      benchmark::DoNotOptimize(buffer);
    }
  }
}
BENCHMARK(BM_PlainLoop);

}  // namespace
}  // namespace quavrix
