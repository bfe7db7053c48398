/*
 * Checks the speaker timer's edges against times worked out by hand, and its skipping against
 * plain stepping. edgesBefore() advances the timer it is given, so successive calls on one timer
 * continue where the last stopped. Times are in speaker units, 11 to a timer clock.
 */
#include "player/speaker_timer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/speaker.h"

namespace quavrix {
namespace {

constexpr std::uint64_t kClock = kUnitsPerClock;

struct Edge {
  std::uint64_t time;
  int level;
  friend bool operator==(const Edge&, const Edge&) = default;
};

// Returns the edges the timer makes by itself before `end`.
std::vector<Edge> edgesBefore(SpeakerTimer& timer, std::uint64_t end) {
  std::vector<Edge> edges;
  // The end is exclusive, so an edge exactly at it stays pending. With the speaker off nextEdge()
  // is kNever and the loop makes no edge.
  while (timer.nextEdge() < end) {
    const std::uint64_t time = timer.nextEdge();
    timer.edge();
    edges.push_back({time, timer.level()});
  }
  return edges;
}

TEST(SpeakerTimerTest, ASoundStartsHighForTheLargerHalfOfTheCount) {
  // A count of 7 is high for 4 clocks and low for 3, or 44 and 33 units; 8 splits evenly.
  for (const std::uint32_t count : {7u, 8u, 18643u}) {
    SCOPED_TRACE(count);
    SpeakerTimer timer;
    EXPECT_EQ(timer.level(), 0);
    EXPECT_EQ(timer.nextEdge(), SpeakerTimer::kNever);
    timer.sound(1000, count);
    EXPECT_EQ(timer.level(), 1);
    const std::uint64_t high = (count + 1) / 2 * kClock, low = count / 2 * kClock;
    const std::vector<Edge> expected = {{1000 + high, -1},
                                        {1000 + high + low, 1},
                                        {1000 + 2 * high + low, -1},
                                        {1000 + 2 * high + 2 * low, 1}};
    // One unit past the second cycle, so that the edge ending it is included.
    EXPECT_EQ(edgesBefore(timer, 1000 + 2 * (high + low) + 1), expected);
  }
}

TEST(SpeakerTimerTest, ACountWrittenWhileSoundingWaitsForTheHalfCycleUnderWay) {
  // High for 5 clocks, low for 4; at clock 7 (low, since clock 5) the count
  // 20 is written: the low half still ends at clock 9, then 10 and 10.
  SpeakerTimer timer;
  timer.sound(0, 9);
  // Also makes the edge at clock 5, as sound() requires that no earlier edge be left.
  EXPECT_EQ(edgesBefore(timer, 7 * kClock), (std::vector<Edge>{{5 * kClock, -1}}));
  timer.sound(7 * kClock, 20);
  EXPECT_EQ(timer.level(), -1);
  EXPECT_EQ(
      edgesBefore(timer, 40 * kClock),
      (std::vector<Edge>{{9 * kClock, 1}, {19 * kClock, -1}, {29 * kClock, 1}, {39 * kClock, -1}}));
  // NoSound: off, and the next Sound restarts the wave high.
  timer.noSound();
  EXPECT_EQ(timer.level(), 0);
  EXPECT_EQ(timer.nextEdge(), SpeakerTimer::kNever);
  timer.sound(100 * kClock, 3);
  EXPECT_EQ(timer.level(), 1);
  // Count 3 is high for 2 clocks and low for 1, hence the edges at 102 and 103.
  EXPECT_EQ(timer.nextEdge(), 102 * kClock);
  // A count Sound refuses leaves the speaker as it was.
  timer.sound(101 * kClock, 0);
  EXPECT_EQ(edgesBefore(timer, 104 * kClock),
            (std::vector<Edge>{{102 * kClock, -1}, {103 * kClock, 1}}));
}

TEST(SpeakerTimerTest, SkippingGivesTheStateEdgeByEdgeGives) {
  for (const bool written : {false, true}) {
    // Count 11 has an edge exactly at clock 55, the end of its fifth cycle: skipping to that time
    // must leave it pending, and one unit later must make it.
    for (const std::uint64_t to :
         {1ull, 50ull, 54ull * kClock, 55ull * kClock, 55ull * kClock + 1, 123456789ull}) {
      SCOPED_TRACE(std::to_string(to) + (written ? " after a write" : ""));
      SpeakerTimer stepped, skipped;
      stepped.sound(0, 11);
      skipped.sound(0, 11);
      if (written) {
        // Waits until the first edge, so skipTo() has to take that edge before it can jump by
        // whole cycles of the new length.
        stepped.sound(0, 30);
        skipped.sound(0, 30);
      }
      edgesBefore(stepped, to);
      skipped.skipTo(to);
      EXPECT_EQ(skipped.level(), stepped.level());
      EXPECT_EQ(skipped.nextEdge(), stepped.nextEdge());
      // Running both on shows that their counts agree too, not just the level and the next edge.
      EXPECT_EQ(edgesBefore(skipped, to + 1000), edgesBefore(stepped, to + 1000));
    }
  }
}

}  // namespace
}  // namespace quavrix
