/*
 * Steps one progress line through a render with made-up time points, so that the limits are
 * checked to the millisecond without waiting.
 */
#include "player/render_progress.h"

#include <gtest/gtest.h>

namespace quavrix {
namespace {

using std::chrono::milliseconds;

TEST(RenderProgressTest, ShownAfterASecondAtMostTenTimesASecond) {
  const RenderProgress::Clock::time_point start{};
  // 100 minutes of music at 8 kHz.
  RenderProgress progress(48'000'000, 8000, start);
  EXPECT_EQ(progress.update(1'000'000, start + milliseconds(999)), "");
  // The update held back above left shown_ false, so there is nothing to erase.
  EXPECT_EQ(progress.erase(), "");
  // A quarter in two seconds: six seconds left.
  EXPECT_EQ(progress.update(12'000'000, start + milliseconds(2000)),
            "\r 25%  25:00 of 1:40:00 written, about 0:06 left\x1b[K");
  // 99 ms after the last redraw is too soon; exactly 100 ms is enough.
  EXPECT_EQ(progress.update(13'000'000, start + milliseconds(2099)), "");
  EXPECT_NE(progress.update(13'000'000, start + milliseconds(2100)), "");
  EXPECT_EQ(progress.update(48'000'000, start + milliseconds(2300)),
            "\r100%  1:40:00 of 1:40:00 written, about 0:00 left\x1b[K");
  EXPECT_EQ(progress.erase(), "\r\x1b[K");
}

}  // namespace
}  // namespace quavrix
