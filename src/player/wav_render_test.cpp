/*
 * Checks WAV headers byte by byte, and whole renders through a sink in memory that counts its
 * writes and can refuse one. The songs are given as text to readZzm, so these tests run the path
 * from notation to bytes. Expected sizes come from sampleAtTick, which the renderer uses as well,
 * with the third song's start also given as a plain number.
 */
#include "player/wav_render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "player/speaker.h"
#include "player/wav_format.h"
#include "zzm/zzm_reader.h"

namespace quavrix {
namespace {

class MemorySink : public ByteSink {
 public:
  explicit MemorySink(std::size_t limit = SIZE_MAX) : limit_(limit) {}
  bool write(std::span<const std::uint8_t> more) override {
    // Counted before the limit is checked, so a refused write counts too.
    ++writes;
    if (bytes.size() + more.size() > limit_) return false;
    bytes.insert(bytes.end(), more.begin(), more.end());
    return true;
  }
  std::vector<std::uint8_t> bytes;
  int writes = 0;

 private:
  std::size_t limit_;
};

std::uint32_t read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Takes the highest byte first; the loop's condition lowers the unsigned `i` before the body,
  // which sees 3 down to 0.
  for (std::size_t i = 4; i-- > 0;) value = value << 8 | bytes[at + i];
  return value;
}

TEST(WavRenderTest, HeaderBytes) {
  const auto header = wavHeader(3, 8000);
  // The rate 8000 is 0x1F40, stored as 40 1F; the byte rate 16000 is 0x3E80, stored as 80 3E.
  const std::vector<std::uint8_t> expected = {
      'R', 'I', 'F', 'F', 42, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
      ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0x40, 0x1F, 0,   0,   0x80, 0x3E,
      0,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  6,    0,   0,   0};
  EXPECT_EQ(std::vector<std::uint8_t>(header.begin(), header.end()), expected);
  // The largest file the sizes can count.
  const auto largest = wavHeader(kMaxWavSamples, 192000);
  const std::vector<std::uint8_t> bytes(largest.begin(), largest.end());
  // The data size is even, so of the 0xFFFFFFFF - 36 bytes left beside the header one stays
  // unused; adding 36 gives the RIFF size.
  EXPECT_EQ(read32(bytes, 4), 0xFFFFFFFFu - 1);
  EXPECT_EQ(read32(bytes, 40), 0xFFFFFFFFu - 37);
}

TEST(WavRenderTest, SongsOneAfterAnotherWithExactSizes) {
  // One tick a song: a tone, a rest, and a tone an octave higher.
  const ZzmReadResult read = readZzm("; $SONG 1\ntc\n; $SONG 2\nx\n; $SONG 3\nt+c\n");
  ASSERT_TRUE(read.ok());
  const std::vector<int> songs = {0, 1, 2};
  MemorySink sink;
  ASSERT_TRUE(renderWav(read.file, songs, RenderOptions{.rate = 11025, .raw = true}, sink));
  const std::uint64_t samples = sampleAtTick(3, 11025);
  EXPECT_EQ(wavSamples(read.file, songs, 11025), samples);
  ASSERT_EQ(sink.bytes.size(), kWavHeaderSize + 2 * samples);
  EXPECT_EQ(read32(sink.bytes, 4), sink.bytes.size() - 8);
  EXPECT_EQ(read32(sink.bytes, 24), 11025u);
  EXPECT_EQ(read32(sink.bytes, 40), 2 * samples);
  const auto sampleAt = [&](std::uint64_t i) {
    const std::size_t at = kWavHeaderSize + 2 * i;
    return static_cast<std::int16_t>(sink.bytes[at] | (sink.bytes[at + 1] << 8));
  };
  // Each song starts where the ticks before it end, rounded once.
  EXPECT_EQ(sampleAt(0), kSpeakerAmplitude);
  EXPECT_EQ(sampleAt(sampleAtTick(1, 11025)), 0);
  // The third song's note starts at 1211.1 samples: the first sample at or
  // after that instant has its level.
  EXPECT_EQ(sampleAtTick(2, 11025), 1211u);
  EXPECT_EQ(sampleAt(1211), 0);
  EXPECT_EQ(sampleAt(1212), kSpeakerAmplitude);
  // Whole 64 KiB writes from the file's start.
  EXPECT_EQ(sink.writes, 1);
}

TEST(WavRenderTest, LongFilesGoOutInWholeBlocks) {
  // The triplet sign takes the starting length from 1 to 0, which lasts 256 ticks, so this short
  // line gives some 1.35 million bytes.
  const ZzmReadResult read = readZzm("3c\n");
  ASSERT_TRUE(read.ok());
  const std::vector<int> songs = {0};
  MemorySink sink;
  ASSERT_TRUE(renderWav(read.file, songs, RenderOptions{}, sink));
  const std::uint64_t bytes = kWavHeaderSize + 2 * sampleAtTick(256, 48000);
  EXPECT_EQ(sink.bytes.size(), bytes);
  // Division rounded up, as the partial block at the end is a write too: 20 whole blocks and a
  // rest make 21.
  EXPECT_EQ(sink.writes, static_cast<int>((bytes + 65535) / 65536));
}

TEST(WavRenderTest, ARefusedWriteStopsTheRender) {
  const ZzmReadResult read = readZzm("3c\n");
  ASSERT_TRUE(read.ok());
  const std::vector<int> songs = {0};
  // The first 65536 bytes fit; the second block would make 131072, so it is refused and no third
  // follows.
  MemorySink sink(100000);
  EXPECT_FALSE(renderWav(read.file, songs, RenderOptions{}, sink));
  EXPECT_EQ(sink.writes, 2);
}

}  // namespace
}  // namespace quavrix
