/*
 * Checks the sound file writer from end to end: a short song is rendered to samples, written to an
 * output in memory, and the bytes are decoded again or measured. The writer is driven in a fixed
 * order, open() with the settings, write() block by block, then close(), and its error text is
 * read afterwards. Lossless formats must return the very samples, while lossy ones are held to a
 * length and a likeness. The last test drives the writer itself with an output that keeps only the
 * header, since its files run to about 4 GiB.
 */
#include "player/sound_file_writer.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "player/render_to_file.h"
#include "testing/decoded_sound.h"
#include "testing/memory_output_file.h"
#include "zzm/zzm_reader.h"

namespace quavrix {
namespace {

using testsupport::DecodedSound;
using testsupport::decodeSound;
using testsupport::Likeness;
using testsupport::likeness;
using testsupport::MemoryOutputFile;

// A few seconds of tones, drums and rests, as the player renders them.
std::vector<std::int16_t> songSamples(int rate) {
  const ZzmReadResult read = readZzm("; $SONG 1\nqcdefgab+c\niq9x1q2-c.e.g\n");
  // EXPECT rather than ASSERT, here and below: googletest's ASSERT macros return without a value,
  // which a function that returns samples cannot do. A failure is recorded and the function runs
  // on.
  EXPECT_TRUE(read.ok());
  struct Kept : SampleSink {
    bool write(std::span<const std::int16_t> more) override {
      // The span is only read during the call, so each block is copied to the end of what came
      // before; returning true lets the render go on to its end.
      samples.insert(samples.end(), more.begin(), more.end());
      return true;
    }
    std::vector<std::int16_t> samples;
  } kept;
  const std::vector<int> songs = {0};
  EXPECT_TRUE(renderSongs(read.file, songs, RenderOptions{.rate = rate}, kept));
  return kept.samples;
}

// Returns the bytes of `samples` written as `settings` says to `output`.
bool writeFile(MemoryOutputFile& output, SoundFileSettings settings,
               const std::vector<std::int16_t>& samples, std::string* error = nullptr) {
  // Replaces whatever length the caller set, so the count announced at open() matches the samples
  // that follow.
  settings.samples = samples.size();
  SoundFileWriter writer;
  bool written = writer.open(output, settings);
  // In blocks of uneven sizes, as the render hands them on.
  for (std::size_t at = 0; written && at < samples.size(); at += 10007) {
    // The last block takes what is left: 25000 samples go out as 10007, 10007 and 4986. The
    // template argument is spelled out so that both sides of min have one type.
    const std::size_t count = std::min<std::size_t>(10007, samples.size() - at);
    written = writer.write(std::span(samples.data() + at, count));
  }
  // Runs close() only when everything before it succeeded. A failure that shows up as late as
  // close() still makes the result false.
  written = written && writer.close();
  if (error != nullptr) *error = writer.error();
  return written;
}

TEST(SoundFileWriterTest, EachFormatReadsBackWithItsSamplesAndTitle) {
  struct Case {
    SoundFormat format;
    int code;         // libsndfile's format, as it reads the file back
    std::size_t pad;  // the samples the codec may add or drop at the ends
    bool exact;       // the samples themselves come back
    int rate;
  };
  // Opus gets 48000 because 44100 is not among the rates it takes. A pad of 0 for Vorbis demands
  // the exact length even though its samples differ; 960 samples at 48000 are 20 ms.
  const Case cases[] = {
      {SoundFormat::kWav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, true, 44100},
      {SoundFormat::kFlac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0, true, 44100},
      {SoundFormat::kVorbis, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0, false, 44100},
      {SoundFormat::kOpus, SF_FORMAT_OGG | SF_FORMAT_OPUS, 960, false, 48000},
      {SoundFormat::kMp3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1152, false, 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(formatWord(c.format)));
    ASSERT_TRUE(canWriteFormat(c.format));
    const std::vector<std::int16_t> samples = songSamples(c.rate);
    MemoryOutputFile output;
    std::string error;
    // The title holds a letter outside ASCII, so the comparison below also shows that its bytes
    // pass through each format's tags unchanged.
    ASSERT_TRUE(writeFile(output, {.format = c.format, .rate = c.rate, .title = "Tunes: 2. Sé"},
                          samples, &error))
        << error;
    const DecodedSound sound = decodeSound(output.bytes());
    // Stops here when decoding failed, as the fields compared below would mean nothing.
    ASSERT_EQ(sound.error, "");
    EXPECT_EQ(sound.format, c.code);
    EXPECT_EQ(sound.rate, c.rate);
    EXPECT_EQ(sound.channels, 1);
    EXPECT_EQ(sound.title, "Tunes: 2. Sé");
    if (c.exact) {
      EXPECT_TRUE(sound.samples == samples);
    } else {
      // The sizes are made signed before subtracting: 100 less 110 must give a distance of 10,
      // where unsigned values would wrap to a huge number.
      EXPECT_LE(
          std::abs(static_cast<long>(sound.samples.size()) - static_cast<long>(samples.size())),
          static_cast<long>(c.pad));
      // The song itself, not silence or another buffer: as loud as the
      // samples, and the same shape once lined up past the codec's delay.
      const Likeness like = likeness(sound.samples, samples, 2048);
      // Accepts a loudness from 0.7 to 1.3 times that of the samples.
      EXPECT_NEAR(like.loudness, 1, 0.3);
      EXPECT_GT(like.correlation, 0.8) << "at a lag of " << like.lag;
    }
  }
}

TEST(SoundFileWriterTest, AStreamGetsItsBytesInOrder) {
  const std::vector<std::int16_t> samples = songSamples(48000);
  // MP3 is absent from this loop because the writer refuses it for such an output, which the end
  // of the test checks.
  for (const SoundFormat format :
       {SoundFormat::kWav, SoundFormat::kFlac, SoundFormat::kVorbis, SoundFormat::kOpus}) {
    SCOPED_TRACE(std::string(formatWord(format)));
    MemoryOutputFile file;
    MemoryOutputFile stream(false);
    ASSERT_TRUE(writeFile(file, {.format = format, .title = "Tunes"}, samples));
    ASSERT_TRUE(writeFile(stream, {.format = format, .title = "Tunes"}, samples));
    // Formats whose header would be completed at the end must do without that here, as going back
    // to an earlier offset would count as out of order.
    EXPECT_FALSE(stream.outOfOrder());
    if (format == SoundFormat::kFlac) {
      // Its header keeps no length and no checksum, as flac's own to a pipe.
      const DecodedSound sound = decodeSound(stream.bytes());
      EXPECT_TRUE(sound.samples == samples);
      EXPECT_EQ(sound.title, "Tunes");
    } else if (format == SoundFormat::kWav) {
      // The WAV header is made beforehand for the length: the same file.
      EXPECT_TRUE(stream.bytes() == file.bytes());
    } else {
      // Each Ogg stream has a serial number of its own.
      EXPECT_TRUE(decodeSound(stream.bytes()).samples == decodeSound(file.bytes()).samples);
    }
  }
  MemoryOutputFile stream(false);
  std::string error;
  EXPECT_FALSE(writeFile(stream, {.format = SoundFormat::kMp3}, samples, &error));
  EXPECT_EQ(error, "an MP3 file cannot go to a pipe or device; write it to a file");
  // The refusal has to come before the first byte, so that a pipe's reader is not left with the
  // start of a broken file.
  EXPECT_EQ(stream.bytes(), "");
}

TEST(SoundFileWriterTest, TheQualitySetsTheSize) {
  const std::vector<std::int16_t> samples = songSamples(48000);
  for (const SoundFormat format : {SoundFormat::kVorbis, SoundFormat::kOpus, SoundFormat::kMp3}) {
    SCOPED_TRACE(std::string(formatWord(format)));
    MemoryOutputFile small, usual, large;
    // Quality 0 and 10 are the ends of the range; the default, used for the middle file, must lie
    // strictly between them in size.
    ASSERT_TRUE(writeFile(small, {.format = format, .quality = 0}, samples));
    ASSERT_TRUE(writeFile(usual, {.format = format}, samples));
    ASSERT_TRUE(writeFile(large, {.format = format, .quality = 10}, samples));
    EXPECT_LT(small.bytes().size(), usual.bytes().size());
    EXPECT_LT(usual.bytes().size(), large.bytes().size());
  }
}

TEST(SoundFileWriterTest, AFullDiskIsTheOutputsReason) {
  const std::vector<std::int16_t> samples = songSamples(48000);
  for (const SoundFormat format : {SoundFormat::kWav, SoundFormat::kFlac, SoundFormat::kOpus}) {
    SCOPED_TRACE(std::string(formatWord(format)));
    // The output has room for 5000 bytes, less than the song needs in any of these formats.
    // Whether the failure surfaces in write() or only in close(), writeFile() returns false.
    MemoryOutputFile output(true, 5000);
    std::string error;
    EXPECT_FALSE(writeFile(output, {.format = format}, samples, &error));
    EXPECT_EQ(error, "No space left on device");
  }
}

// Keeps a file's first bytes and counts the rest: a file past 4 GiB.
class HeaderKeeper : public OutputFile {
 public:
  bool seekable() const override { return true; }
  bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    // Stores only the part of a write that falls inside the head: 10 bytes at offset 60 leave 4 in
    // it. Later writes to the same place replace the earlier ones, so a header rewritten at the
    // end is the one kept.
    for (std::size_t i = 0; i < bytes.size() && offset + i < head.size(); ++i) {
      head[offset + i] = static_cast<char>(bytes[i]);
    }
    // The length is the furthest end written so far, so going back to rewrite the header does not
    // shorten it.
    length = std::max<std::uint64_t>(length, offset + bytes.size());
    return true;
  }
  std::int64_t readAt(std::uint64_t, std::span<std::uint8_t>) override { return 0; }
  const std::string& error() const override { return error_; }

  std::string head = std::string(64, '\0');
  std::uint64_t length = 0;

 private:
  std::string error_;
};

TEST(SoundFileWriterTest, AWavPastFourGibibytesIsRf64) {
  const std::vector<std::int16_t> silence(1 << 20);
  // A block is 2^20 samples of 2 bytes, or 2 MiB. 2047 blocks make 4 GiB less 2 MiB, which a RIFF
  // header's 32-bit sizes can hold; 2049 make 4 GiB and 2 MiB, which they cannot.
  for (const std::uint64_t blocks : {2047u, 2049u}) {
    SCOPED_TRACE(blocks);
    HeaderKeeper output;
    SoundFileWriter writer;
    ASSERT_TRUE(writer.open(output, {.samples = blocks * silence.size()}));
    // The same silent block is written each time, so the test needs 2 MiB for samples rather than
    // 4 GiB.
    for (std::uint64_t i = 0; i < blocks; ++i) ASSERT_TRUE(writer.write(silence));
    ASSERT_TRUE(writer.close());
    // Strictly greater, because the header comes on top of the 2 bytes per sample.
    EXPECT_GT(output.length, 2 * blocks * silence.size()) << output.length;
    EXPECT_EQ(output.head.substr(0, 4), blocks < 2048 ? "RIFF" : "RF64");
  }
}

}  // namespace
}  // namespace quavrix
