#include "generate/phrase_generator.h"

#include <cstdint>

namespace quavrix {
namespace {

// Index 0 draws no symbol.
constexpr char kSymbols[] = " abcdefg123456789+-";

// 18 * state / 2^24 rounded half to even, in integers: the product is exact
// and the two halves (states 0x400000 and 0xC00000) need no float rounding
// mode.
int indexForState(std::uint32_t state) {
  const std::uint32_t product = 18 * state;
  const std::uint32_t whole = product >> 24;
  const std::uint32_t rest = product & 0xFFFFFF;
  constexpr std::uint32_t kHalf = 0x800000;
  const std::uint32_t up = rest > kHalf || (rest == kHalf && (whole & 1) != 0) ? 1 : 0;
  return static_cast<int>(whole + up);
}

}  // namespace

char PhraseGenerator::symbolFor(int index) {
  return kSymbols[index];
}

int PhraseGenerator::drawSymbolIndex() {
  return indexForState(source_.advance());
}

Phrase PhraseGenerator::nextPhrase() {
  Phrase phrase;
  std::size_t length = 0;
  // The 18 steps of RandomSource::advance, with the reduction to 24 bits
  // taken off the serial multiply-add chain: the low 24 bits of a step
  // depend only on the low 24 bits of the state before it, so stepping
  // modulo 2^32 and masking each draw gives the same states.
  std::uint32_t state = source_.state();
  for (int draw = 0; draw < kDrawsPerPhrase; ++draw) {
    state = RandomSource::kMultiplier * state + RandomSource::kIncrement;
    const int index = indexForState(state & RandomSource::kStateMask);
    phrase.symbols[length] = kSymbols[index];
    length += index != 0 ? 1 : 0;
  }
  source_.setState(state);
  phrase.length = length;
  return phrase;
}

}  // namespace quavrix
