// The ASCII rules of letters and words that DOS names and the reply editor
// share: only a to z have capitals, and nothing beyond ASCII changes case.
#ifndef QUAVRIX_ASCII_H_
#define QUAVRIX_ASCII_H_

#include <algorithm>
#include <string>
#include <string_view>

namespace quavrix {

// Returns the capital of `c` when it is a to z, else `c`.
constexpr char asciiCapital(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Returns `text` with a to z in capitals.
inline std::string asciiCapitals(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = asciiCapital(c);
  return result;
}

// Returns `text` with A to Z in small letters.
inline std::string asciiSmallLetters(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

// Returns whether `a` and `b` are equal once a to z are capitals.
constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return asciiCapital(x) == asciiCapital(y); });
}

// Returns whether `byte` belongs to a word for the word keys: 0 to 9, A to Z
// and a to z; every other byte separates words.
constexpr bool isWordByte(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= 'a' && byte <= 'z');
}

}  // namespace quavrix

#endif  // QUAVRIX_ASCII_H_
