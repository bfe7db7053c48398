// One phrase of music: 0 to 18 symbols of ZZT's notation, held in place so
// that making one costs no allocation.
#ifndef QUAVRIX_GENERATE_PHRASE_H_
#define QUAVRIX_GENERATE_PHRASE_H_

#include <array>
#include <cstddef>
#include <string_view>

namespace quavrix {

struct Phrase {
  static constexpr std::size_t kMaxLength = 18;

  std::array<char, kMaxLength> symbols{};
  std::size_t length = 0;

  std::string_view text() const { return std::string_view(symbols.data(), length); }
};

}  // namespace quavrix

#endif  // QUAVRIX_GENERATE_PHRASE_H_
