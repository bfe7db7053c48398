// The progress line of a render on a terminal: the part done, the time of
// music written and an estimate of the time left, shown once a render has
// run for a second and redrawn at most ten times a second.
#ifndef QUAVRIX_PLAYER_RENDER_PROGRESS_H_
#define QUAVRIX_PLAYER_RENDER_PROGRESS_H_

#include <chrono>
#include <cstdint>
#include <string>

namespace quavrix {

class RenderProgress {
 public:
  using Clock = std::chrono::steady_clock;

  // A render of `total` samples at `rate` a second, begun at `start`.
  RenderProgress(std::uint64_t total, int rate, Clock::time_point start);

  // Returns the bytes that redraw the line for `done` samples written at
  // `now`, or "" when the line is not due: before the first second, or
  // within a tenth of a second of the last redraw.
  std::string update(std::uint64_t done, Clock::time_point now);
  // Returns the bytes that erase the line; "" when none was drawn.
  std::string erase() const;

 private:
  std::uint64_t total_;
  int rate_;
  Clock::time_point start_;
  Clock::time_point drawn_{};
  bool shown_ = false;
};

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_RENDER_PROGRESS_H_
