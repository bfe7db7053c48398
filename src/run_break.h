// The break key was read while the reply was typed. Raised by the reply
// editor, caught only by the failure frame.
#ifndef QUAVRIX_RUN_BREAK_H_
#define QUAVRIX_RUN_BREAK_H_

#include <exception>

namespace quavrix {

class RunBreak : public std::exception {
 public:
  const char* what() const noexcept override { return "quavrix run break"; }
};

}  // namespace quavrix

#endif  // QUAVRIX_RUN_BREAK_H_
