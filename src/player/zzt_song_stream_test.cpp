#include "player/zzt_song_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "player/speaker.h"

namespace quavrix {
namespace {

ZzmSong songOf(std::vector<std::string> lines) {
  ZzmSong song;
  song.number = 1;
  song.lines = std::move(lines);
  return song;
}

std::vector<std::int16_t> renderAll(SongStream& stream, std::size_t chunk = 4096) {
  std::vector<std::int16_t> samples;
  std::vector<std::int16_t> block(chunk);
  for (;;) {
    const std::size_t count = stream.render(block);
    if (count == 0) break;
    samples.insert(samples.end(), block.begin(), block.begin() + static_cast<long>(count));
  }
  return samples;
}

// Returns a line of one note of tone `code` after `length`, the octave set
// from 3 with + and -.
std::string toneLine(const std::string& length, int code) {
  static constexpr const char* kTones[] = {"c",  "c#", "d",  "d#", "e",  "f",
                                           "f#", "g",  "g#", "a",  "a#", "b"};
  const int octave = code / 16;
  std::string line;
  for (int o = octave; o < 3; ++o) line += '-';
  for (int o = 3; o < octave; ++o) line += '+';
  return line + length + kTones[code % 16];
}

// Where a note that starts `ticks` after the song's start starts, worked
// out apart from the player.
std::uint64_t expectedSample(std::uint64_t ticks, int rate) {
  const long double seconds = static_cast<long double>(ticks) * 65536 * 88 / 105e6L;
  return static_cast<std::uint64_t>(std::llround(seconds * rate));
}

TEST(ZztSongStreamTest, NotesStartAtTheirRoundedSamples) {
  // Tones and rests by turns: each tone starts high after silence, each
  // rest is silent from its first sample. Lines of 256-tick notes make the
  // song last long enough for any drift to show.
  std::vector<std::string> lines = {"qcxs+dxtex", "", "i3ex3cx"};
  for (int i = 0; i < 3; ++i) lines.push_back("3cxcx");
  const ZzmSong song = songOf(lines);
  for (const int rate : {8000, 44100, 48000, 96000}) {
    SCOPED_TRACE(rate);
    ZztSongStream stream(song, RenderOptions{.rate = rate, .raw = true});
    const std::vector<std::int16_t> samples = renderAll(stream, 1000);
    std::uint64_t ticks = 0;
    std::vector<std::uint64_t> starts;
    for (const std::string& line : lines) {
      for (const SoundNote& note : parsePlayLine(line).notes) {
        starts.push_back(expectedSample(ticks, rate));
        ticks += static_cast<std::uint64_t>(note.ticks());
      }
    }
    ASSERT_EQ(samples.size(), expectedSample(ticks, rate));
    EXPECT_EQ(stream.length(), samples.size());
    EXPECT_EQ(stream.position(), samples.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
      SCOPED_TRACE("note " + std::to_string(i));
      const std::uint64_t start = starts[i];
      if (i % 2 == 0) {
        EXPECT_EQ(samples[start], kSpeakerAmplitude);
        if (start > 0) {
          EXPECT_EQ(samples[start - 1], 0);
        }
      } else {
        EXPECT_EQ(samples[start], 0);
        EXPECT_NE(samples[start - 1], 0);
      }
    }
  }
}

TEST(ZztSongStreamTest, ChunksOfAnySizeGiveTheSameSamples) {
  const ZzmSong song = songOf({"q.c#x+3g i7", "w-a!0 s12", "tcdefgab"});
  for (const bool raw : {true, false}) {
    SCOPED_TRACE(raw ? "raw" : "band-limited");
    ZztSongStream whole(song, RenderOptions{.rate = 44100, .raw = raw});
    const std::vector<std::int16_t> expected = renderAll(whole, 1 << 20);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      ZztSongStream stream(song, RenderOptions{.rate = 44100, .raw = raw});
      EXPECT_EQ(renderAll(stream, chunk), expected) << chunk;
    }
    // A seek gives the samples from there, whatever came before.
    std::vector<std::uint64_t> points = {expected.size() - 1};
    for (std::uint64_t at = 0; at < expected.size(); at += 1777) points.push_back(at);
    for (const std::uint64_t at : points) {
      SCOPED_TRACE("seek to " + std::to_string(at));
      whole.seek(at);
      EXPECT_EQ(whole.position(), at);
      const std::vector<std::int16_t> rest = renderAll(whole, 999);
      EXPECT_TRUE(std::equal(rest.begin(), rest.end(), expected.begin() + static_cast<long>(at),
                             expected.end()));
    }
    whole.seek(expected.size() + 10);
    EXPECT_EQ(renderAll(whole).size(), 0u);
  }
}

TEST(ZztSongStreamTest, DrumsAreOneMillisecondStepsThenSilence) {
  struct Case {
    std::string line;
    std::size_t steps;
  };
  for (const Case& c : {Case{"0", 1}, Case{"1", 14}, Case{"q9", 14}, Case{"2", 14}}) {
    SCOPED_TRACE(c.line);
    const ZzmSong song = songOf({c.line});
    ZztSongStream stream(song, RenderOptions{.rate = 48000, .raw = true});
    const std::vector<std::int16_t> samples = renderAll(stream);
    ASSERT_EQ(samples.size(), stream.length());
    // Each step starts high, 48 samples after the one before.
    for (std::size_t step = 0; step < c.steps; ++step) {
      EXPECT_EQ(samples[48 * step], kSpeakerAmplitude) << "step " << step;
    }
    const auto lastSound =
        std::find_if(samples.rbegin(), samples.rend(), [](std::int16_t s) { return s != 0; });
    EXPECT_LT(static_cast<std::size_t>(samples.rend() - lastSound), 48 * c.steps + 1);
    EXPECT_GT(static_cast<std::size_t>(samples.rend() - lastSound), 48 * c.steps - 48);
  }
}

TEST(ZztSongStreamTest, RawTonesSoundAtTheTimersPitch) {
  // Every tone of the table for one 256-tick note (14.06 s): its rising
  // edges counted give the frequency to within 0.07 Hz, so a tone that is
  // one hertz off shows as 14 edges.
  const int rate = 48000;
  for (int code = 16; code <= 107; ++code) {
    if (toneHertz(code) == 0) continue;
    {
      const std::string line = toneLine("3", code);
      SCOPED_TRACE(line);
      const SoundNote note = parsePlayLine(line).notes.at(0);
      const ZzmSong song = songOf({line});
      ZztSongStream stream(song, RenderOptions{.rate = rate, .raw = true});
      const std::vector<std::int16_t> samples = renderAll(stream);
      ASSERT_FALSE(samples.empty());
      EXPECT_EQ(samples[0], kSpeakerAmplitude);
      int rising = 0;
      for (std::size_t i = 1; i < samples.size(); ++i) {
        ASSERT_TRUE(samples[i] == kSpeakerAmplitude || samples[i] == -kSpeakerAmplitude);
        if (samples[i - 1] < 0 && samples[i] > 0) ++rising;
      }
      // A rising edge for each whole cycle the phase passes by the last
      // sample.
      const double expected =
          speakerFrequency(toneHertz(note.code)) * static_cast<double>(samples.size() - 1) / rate;
      EXPECT_NEAR(rising, expected, 1.0);
    }
  }
}

// In-place radix-2 DFT.
void transform(std::vector<std::complex<double>>& x) {
  const std::size_t n = x.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t span = 2; span <= n; span <<= 1) {
    const double angle = -2 * std::numbers::pi / static_cast<double>(span);
    std::vector<std::complex<double>> twiddles(span / 2);
    for (std::size_t k = 0; k < span / 2; ++k) {
      twiddles[k] = std::polar(1.0, angle * static_cast<double>(k));
    }
    for (std::size_t start = 0; start < n; start += span) {
      for (std::size_t k = 0; k < span / 2; ++k) {
        const std::complex<double>& w = twiddles[k];
        const std::complex<double> a = x[start + k];
        const std::complex<double> b = x[start + k + span / 2] * w;
        x[start + k] = a + b;
        x[start + k + span / 2] = a - b;
      }
    }
  }
}

// Returns how far (dB) the strongest bin that is no harmonic of `frequency`
// stands below the fundamental, in a Blackman-Harris window (side lobes
// -92 dB) over `samples`.
double nonHarmonicMargin(const std::vector<std::int16_t>& samples, double frequency, int rate) {
  const std::size_t n = samples.size();
  std::vector<std::complex<double>> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    const double window =
        0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    x[i] = samples[i] * window;
  }
  transform(x);
  const double binHertz = static_cast<double>(rate) / static_cast<double>(n);
  // The window's main lobe is 4 bins to each side; a little more is kept.
  const double lobe = 6 * binHertz;
  double fundamental = 0, strongest = 0;
  for (std::size_t bin = 1; bin < n / 2; ++bin) {
    const double hertz = static_cast<double>(bin) * binHertz;
    const double magnitude = std::abs(x[bin]);
    const double harmonic = std::round(hertz / frequency);
    if (harmonic >= 1 && std::abs(hertz - harmonic * frequency) <= lobe) {
      if (harmonic == 1) fundamental = std::max(fundamental, magnitude);
    } else {
      strongest = std::max(strongest, magnitude);
    }
  }
  return 20 * std::log10(fundamental / std::max(strongest, 1e-9));
}

TEST(ZztSongStreamTest, BandLimitedTonesHoldNothingButHarmonics) {
  // At 48 kHz every tone of the table, in the steady middle of a whole
  // note, keeps all that is no harmonic 50 dB or more below its
  // fundamental. The plain square, whose partials above 24 kHz fold back,
  // does not.
  const int rate = 48000;
  double worst = 1000;
  int worstCode = 0;
  for (int code = 16; code <= 107; ++code) {
    if (toneHertz(code) == 0) continue;
    const double frequency = speakerFrequency(toneHertz(code));
    const std::string line = toneLine("w", code);
    SCOPED_TRACE(line);
    ASSERT_EQ(parsePlayLine(line).notes.at(0).code, code);
    for (const bool raw : {false, true}) {
      const ZzmSong song = songOf({line});
      ZztSongStream stream(song, RenderOptions{.rate = rate, .raw = raw});
      std::vector<std::int16_t> samples = renderAll(stream);
      ASSERT_GT(samples.size(), 4096u + 65536u);
      samples = std::vector<std::int16_t>(samples.begin() + 4096, samples.begin() + 4096 + 65536);
      const double margin = nonHarmonicMargin(samples, frequency, rate);
      if (raw) {
        if (frequency > 1000) {
          EXPECT_LT(margin, 50) << "the plain square folds back";
        }
        continue;
      }
      EXPECT_GE(margin, 50) << frequency << " Hz";
      const auto peak = std::max_element(samples.begin(), samples.end(),
                                         [](int a, int b) { return std::abs(a) < std::abs(b); });
      EXPECT_LE(std::abs(*peak), 16384);
      if (margin < worst) {
        worst = margin;
        worstCode = code;
      }
    }
  }
  RecordProperty("worst_margin_db", std::to_string(worst));
  std::printf("the smallest margin: %.1f dB (code %d)\n", worst, worstCode);
}

TEST(ZztSongStreamTest, NoteAtNamesTheNoteSounding) {
  const ZzmSong song = songOf({"qcd", "", "x q3e"});
  const int rate = 8000;
  ZztSongStream stream(song, RenderOptions{.rate = rate});
  struct Case {
    std::uint64_t ticks;  // from the start
    int offset;           // samples after that
    TextPosition position;
  };
  const Case cases[] = {
      {0, 0, {0, 1}},   {8, -1, {0, 1}}, {8, 0, {0, 2}},   {16, 0, {2, 0}},
      {17, -1, {2, 0}}, {17, 0, {2, 4}}, {19, -1, {2, 4}}, {19, 0, {-1, -1}},
  };
  EXPECT_EQ(stream.length(), expectedSample(19, rate));
  for (const Case& c : cases) {
    const std::uint64_t sample =
        expectedSample(c.ticks, rate) + static_cast<std::uint64_t>(c.offset);
    SCOPED_TRACE(std::to_string(c.ticks) + " ticks " + std::to_string(c.offset));
    EXPECT_EQ(stream.noteAt(sample), c.position);
  }
  EXPECT_EQ(stream.noteAt(1u << 30), (TextPosition{}));
}

TEST(ZztSongStreamTest, EmptySongsAndSilentSlots) {
  const ZzmSong noLines = songOf({});
  ZztSongStream empty(noLines, RenderOptions{});
  std::vector<std::int16_t> block(16);
  EXPECT_EQ(empty.length(), 0u);
  EXPECT_EQ(empty.render(block), 0u);
  EXPECT_EQ(empty.noteAt(0), (TextPosition{}));
  for (const bool raw : {false, true}) {
    const ZzmSong slotLine = songOf({"b#c!"});
    ZztSongStream slots(slotLine, RenderOptions{.raw = raw});
    const std::vector<std::int16_t> samples = renderAll(slots);
    EXPECT_EQ(samples.size(), expectedSample(2, 48000));
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](int s) { return s == 0; }));
  }
}

TEST(ZztSongStreamTest, SongsAfterOthersStartFromTheFilesFirstNote) {
  // A song whose notes end between samples: the songs of a file rendered
  // one after another add up to the file's rounded length.
  const ZzmSong song = songOf({"tc"});
  std::uint64_t total = 0;
  for (std::uint64_t before = 0; before < 10; ++before) {
    ZztSongStream stream(song, RenderOptions{.rate = 44100, .startTick = before});
    total += stream.length();
  }
  EXPECT_EQ(total, expectedSample(10, 44100));
}

}  // namespace
}  // namespace quavrix
