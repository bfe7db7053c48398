/*
 * Checks how names and words select a format, and what rates and quality each format accepts. The
 * tests call the lookup functions directly and share no state.
 */
#include "player/sound_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace quavrix {
namespace {

TEST(SoundFormatTest, NamesAndWordsPickTheFormat) {
  struct Case {
    const char* name;
    std::optional<SoundFormat> format;
  };
  // The last four give nothing: an extension needs its dot and must end the name, so neither "wav"
  // nor "x.wav.bak" counts.
  const Case cases[] = {
      {"song.wav", SoundFormat::kWav},
      {"SONG.WAV", SoundFormat::kWav},
      {"a/b.FlAc", SoundFormat::kFlac},
      {"x.ogg", SoundFormat::kVorbis},
      {"x.Opus", SoundFormat::kOpus},
      {"x.MP3", SoundFormat::kMp3},
      {"-", std::nullopt},
      {"wav", std::nullopt},
      {"x.wav.bak", std::nullopt},
      {"x.zzm", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatOfName(c.name), c.format);
  }
  for (const SoundFormat format : {SoundFormat::kWav, SoundFormat::kFlac, SoundFormat::kVorbis,
                                   SoundFormat::kOpus, SoundFormat::kMp3}) {
    // A round trip through both lookups, which fails if two formats share a word.
    EXPECT_EQ(formatOfWord(formatWord(format)), format);
  }
  EXPECT_EQ(formatOfWord("vorbis"), std::nullopt);
  // Words are compared exactly, unlike extensions.
  EXPECT_EQ(formatOfWord("WAV"), std::nullopt);
  EXPECT_TRUE(namesSongFile("SONG.ZZM"));
  EXPECT_TRUE(namesSongFile("dir/song.zZm"));
  EXPECT_FALSE(namesSongFile("zzm"));
}

TEST(SoundFormatTest, WhatEachFormatTakes) {
  const std::span<const int> opus = formatRates(SoundFormat::kOpus);
  // Copied into vectors because std::span has no equality operator.
  EXPECT_EQ(std::vector<int>(opus.begin(), opus.end()),
            (std::vector<int>{8000, 12000, 16000, 24000, 48000}));
  const std::span<const int> mp3 = formatRates(SoundFormat::kMp3);
  EXPECT_EQ(std::vector<int>(mp3.begin(), mp3.end()),
            (std::vector<int>{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}));
  for (const SoundFormat format : {SoundFormat::kWav, SoundFormat::kFlac, SoundFormat::kVorbis}) {
    // Empty stands for no restriction, not for a format without rates.
    EXPECT_TRUE(formatRates(format).empty());
  }
  EXPECT_FALSE(formatTakesQuality(SoundFormat::kWav));
  EXPECT_FALSE(formatTakesQuality(SoundFormat::kFlac));
  EXPECT_TRUE(formatTakesQuality(SoundFormat::kVorbis));
  EXPECT_TRUE(formatTakesQuality(SoundFormat::kOpus));
  EXPECT_TRUE(formatTakesQuality(SoundFormat::kMp3));
}

}  // namespace
}  // namespace quavrix
