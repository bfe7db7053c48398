// Turns 18 draws of the run's random source into one phrase of music
// symbols.
#ifndef QUAVRIX_GENERATE_PHRASE_GENERATOR_H_
#define QUAVRIX_GENERATE_PHRASE_GENERATOR_H_

#include "generate/phrase.h"
#include "generate/random_source.h"

namespace quavrix {

class PhraseGenerator {
 public:
  static constexpr int kDrawsPerPhrase = 18;

  explicit PhraseGenerator(RandomSource& source) : source_(source) {}

  // Draws once. Returns 18 times the uniform value rounded to the nearest
  // integer, halves to even: 0 (no symbol) to 18.
  int drawSymbolIndex();

  // Draws 18 times. Returns the symbols of the draws that gave 1 to 18.
  Phrase nextPhrase();

  // Returns the symbol of draw index 1 to 18.
  // REQUIRES: 1 <= index <= 18.
  static char symbolFor(int index);

 private:
  RandomSource& source_;
};

}  // namespace quavrix

#endif  // QUAVRIX_GENERATE_PHRASE_GENERATOR_H_
