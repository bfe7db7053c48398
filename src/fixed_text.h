// Text of at most N bytes held in the object itself, for what has to be
// built without taking memory: the report at the end of a run, the bytes
// that hand the terminal back, which a signal handler sends as well.
#ifndef QUAVRIX_FIXED_TEXT_H_
#define QUAVRIX_FIXED_TEXT_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace quavrix {

template <std::size_t N>
class FixedText {
 public:
  static constexpr std::size_t kCapacity = N;

  // Appends `text`, as much of it as there is room for.
  void append(std::string_view text) {
    const std::size_t count = std::min(text.size(), N - length_);
    std::copy_n(text.begin(), count, bytes_.begin() + static_cast<std::ptrdiff_t>(length_));
    length_ += count;
  }

  std::string_view bytes() const { return {bytes_.data(), length_}; }

 private:
  std::array<char, N> bytes_{};
  std::size_t length_ = 0;
};

}  // namespace quavrix

#endif  // QUAVRIX_FIXED_TEXT_H_
