/*
 * Renders short songs, parsed from text, into memory and checks the samples, the progress calls
 * and the titles. Expected lengths and song starts come from sampleAtTick() on the running tick
 * count, so an error from rounding each song by itself would show. The sink can be given a limit,
 * which lets a test see how a render ends when a write fails.
 */
#include "player/render_to_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "player/speaker.h"
#include "player/volume.h"
#include "zzm/zzm_reader.h"

namespace quavrix {
namespace {

// Keeps what it is given, up to a limit. A block that would pass the limit is refused whole, so
// `samples` holds accepted blocks only.
class MemorySink : public SampleSink {
 public:
  explicit MemorySink(std::size_t limit = SIZE_MAX) : limit_(limit) {}
  bool write(std::span<const std::int16_t> more) override {
    if (refusals > 0) ++writesAfterRefusal;
    if (samples.size() + more.size() > limit_) {
      ++refusals;
      return false;
    }
    samples.insert(samples.end(), more.begin(), more.end());
    return true;
  }
  std::vector<std::int16_t> samples;
  int refusals = 0;
  // Any write at all after a refusal, refused or not: the render should
  // have stopped at the first.
  int writesAfterRefusal = 0;

 private:
  std::size_t limit_;
};

TEST(RenderToFileTest, SongsOneAfterAnotherWithExactLengths) {
  const ZzmReadResult read = readZzm("; $SONG 1\ntc\n; $SONG 2\nx\n; $SONG 3\nt+c\n");
  ASSERT_TRUE(read.ok());
  const std::vector<int> songs = {0, 1, 2};
  const RenderOptions options{.rate = 11025, .raw = true};
  MemorySink sink;
  std::uint64_t lastDone = 0, lastTotal = 0;
  ASSERT_TRUE(
      renderSongs(read.file, songs, options, sink, [&](std::uint64_t done, std::uint64_t total) {
        // Strictly greater, from 0 on: a call for an empty block would fail here.
        EXPECT_GT(done, lastDone);
        lastDone = done;
        lastTotal = total;
      }));
  // The three songs last one tick each, so the whole render ends at tick 3.
  const std::uint64_t samples = sampleAtTick(3, 11025);
  EXPECT_EQ(renderedSamples(read.file, songs, options), samples);
  ASSERT_EQ(sink.samples.size(), samples);
  EXPECT_EQ(lastDone, samples);
  EXPECT_EQ(lastTotal, samples);
  // Each song starts where the ticks before it end, rounded once.
  EXPECT_EQ(sink.samples[0], kSpeakerAmplitude);
  EXPECT_EQ(sink.samples[sampleAtTick(1, 11025)], 0);
  // The third song's note starts at 1211.1 samples: the first sample at or
  // after that instant has its level.
  EXPECT_EQ(sampleAtTick(2, 11025), 1211u);
  EXPECT_EQ(sink.samples[1211], 0);
  EXPECT_EQ(sink.samples[1212], kSpeakerAmplitude);
}

TEST(RenderToFileTest, TheVolumeScalesEverySample) {
  const ZzmReadResult read = readZzm("; $SONG 1\ntc+d1\n; $SONG 2\nx-e\n");
  ASSERT_TRUE(read.ok());
  const std::vector<int> songs = {0, 1};
  MemorySink full;
  ASSERT_TRUE(renderSongs(read.file, songs, RenderOptions{.rate = 8000}, full, {}));
  MemorySink half;
  ASSERT_TRUE(renderSongs(read.file, songs, RenderOptions{.rate = 8000, .volume = 50}, half, {}));
  std::vector<std::int16_t> expected = full.samples;
  applyVolume(expected, 50);
  EXPECT_EQ(half.samples, expected);
  // Two silent renders would be equal at any volume, so the half one must hold some sound.
  EXPECT_NE(half.samples, std::vector<std::int16_t>(half.samples.size(), 0));
}

TEST(RenderToFileTest, ARefusedWriteStopsTheRender) {
  const ZzmReadResult read = readZzm("3c\n");
  ASSERT_TRUE(read.ok());
  const std::vector<int> songs = {0};
  // Room for three full blocks of 32768, 98304 samples; a fourth would make 131072 and is refused.
  MemorySink sink(100000);
  int calls = 0;
  EXPECT_FALSE(renderSongs(read.file, songs, RenderOptions{}, sink,
                           [&](std::uint64_t, std::uint64_t) { ++calls; }));
  EXPECT_LE(sink.samples.size(), 100000u);
  // Progress is called only after an accepted write, so the refused block adds no call: 98304 /
  // 32768 = 3.
  EXPECT_EQ(calls, static_cast<int>(sink.samples.size() / 32768));
  EXPECT_EQ(sink.refusals, 1);
  EXPECT_EQ(sink.writesAfterRefusal, 0);
}

TEST(RenderToFileTest, TitlesOfTheFileAndOfOneSong) {
  const ZzmReadResult read =
      readZzm("; $TITLE Tunes\n; $SONG 1\nc\n; $SONG TITLE 2 The~Second\n; $SONG 2\nd\n");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(renderTitle(read.file, -1), "Tunes");
  // The argument is an index, the title shows the song's own number: index 0 is song 1, which has
  // no title and falls back to "song 1".
  EXPECT_EQ(renderTitle(read.file, 0), "Tunes: song 1");
  EXPECT_EQ(renderTitle(read.file, 1), "Tunes: 2. The Second");
  const ZzmReadResult untitled = readZzm("; $SONG 3\nc\n");
  ASSERT_TRUE(untitled.ok());
  // Without a file title the ": " is left out too, and all songs together give an empty title.
  EXPECT_EQ(renderTitle(untitled.file, -1), "");
  EXPECT_EQ(renderTitle(untitled.file, 0), "song 3");
}

}  // namespace
}  // namespace quavrix
