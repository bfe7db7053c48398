// Turns 18 draws of the run's random source into one phrase of music
// symbols.
#ifndef QUAVRIX_GENERATE_PHRASE_GENERATOR_H_
#define QUAVRIX_GENERATE_PHRASE_GENERATOR_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "generate/phrase.h"
#include "generate/random_source.h"

namespace quavrix {

class PhraseGenerator {
 public:
  static constexpr int kDrawsPerPhrase = 18;

  explicit PhraseGenerator(RandomSource& source) : source_(source) {}

  // Draws once. Returns 18 times the uniform value rounded to the nearest
  // integer, halves to even: 0 (no symbol) to 18.
  int drawSymbolIndex() { return indexForState(source_.advance()); }

  // Draws 18 times. Returns the symbols of the draws that gave 1 to 18.
  Phrase nextPhrase();

 private:
  // Index 0 draws no symbol.
  static constexpr char kSymbols[] = " abcdefg123456789+-";

  // Returns the draw index of the uniform value state / 2^24.
  static int indexForState(std::uint32_t state);

  RandomSource& source_;
};

// The draw and the phrase are defined here, so that a caller that owns its
// source keeps the state in a register from phrase to phrase.

inline int PhraseGenerator::indexForState(std::uint32_t state) {
  // 18 * state / 2^24 rounded half to even, in integers: the product is exact
  // and the two halves (states 0x400000 and 0xC00000) need no float rounding
  // mode. Adding just under one half, plus one more when the whole part is
  // odd, carries into the whole part exactly when the rest is above one half,
  // or is one half and the whole part odd; unlike a comparison, it costs no
  // branch on the random value.
  const std::uint32_t product = 18 * state;  // below 18 * 2^24: no overflow
  const std::uint32_t odd = (product >> 24) & 1;
  return static_cast<int>((product + 0x7FFFFF + odd) >> 24);
}

inline Phrase PhraseGenerator::nextPhrase() {
  // Built in a local buffer that nothing else can see: a store through the
  // phrase itself might alias the source's state, which would then go
  // through memory on every draw.
  std::array<char, Phrase::kMaxLength> symbols;
  std::size_t length = 0;
  for (int draw = 0; draw < kDrawsPerPhrase; ++draw) {
    const int index = drawSymbolIndex();
    // Written whatever the index and kept only when it names a symbol, so
    // that the loop has no branch on the random value.
    symbols[length] = kSymbols[index];
    length += index != 0 ? 1 : 0;
  }
  Phrase phrase;
  phrase.symbols = symbols;
  phrase.length = length;
  return phrase;
}

}  // namespace quavrix

#endif  // QUAVRIX_GENERATE_PHRASE_GENERATOR_H_
