#include "player/zzt_song_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "player/moment_song.h"
#include "player/speaker.h"
#include "zzm/zzm_reader.h"

namespace quavrix {
namespace {

__extension__ using Wide = unsigned __int128;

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

// The speaker's signal as the engine makes it, worked out here from how
// the PC's timer behaves, apart from the player: from `time` (in units of
// 1/13,125,000 s, an eleventh of the timer's 105/88 MHz clock) on, the
// level is `level` (1 high, -1 low, 0 off).
struct Level {
  std::uint64_t time;
  int level;
};

constexpr std::uint64_t kClock = 11;
constexpr std::uint64_t kTick = 65536 * kClock;
constexpr std::uint64_t kMillisecond = 13125;

std::vector<Level> referenceSignal(const std::vector<std::string>& lines) {
  // Frequencies as the engine's tables give them.
  static constexpr int kDrums[10][14] = {
      {3200},
      {1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900, 2000, 2100, 2200, 2300, 2400},
      {4800, 4800, 8000, 1600, 4800, 4800, 8000, 1600, 4800, 4800, 8000, 1600, 4800, 4800},
      {},
      {500, 2556, 1929, 3776, 3386, 4517, 1385, 1103, 4895, 3396, 874, 1616, 5124, 606},
      {1600, 1514, 1600, 821, 1600, 1715, 1600, 911, 1600, 1968, 1600, 1490, 1600, 1722},
      {2200, 1760, 1760, 1320, 2640, 880, 2200, 1760, 1760, 1320, 2640, 880, 2200, 1760},
      {688, 676, 664, 652, 640, 628, 616, 604, 592, 580, 568, 556, 544, 532},
      {1207, 1224, 1163, 1127, 1159, 1236, 1269, 1314, 1127, 1224, 1320, 1332, 1257, 1327},
      {378, 331, 316, 230, 224, 384, 480, 320, 358, 412, 376, 621, 554, 426},
  };
  std::vector<Level> signal = {{0, 0}};
  std::uint64_t start = 0;
  for (const std::string& line : lines) {
    for (const SoundNote& note : parsePlayLine(line).notes) {
      const std::uint64_t end = start + kTick * static_cast<std::uint64_t>(note.ticks());
      // The counts written and when; the wave restarts high at the first.
      std::vector<std::pair<std::uint64_t, std::uint64_t>> writes;
      std::uint64_t off = end;
      if (note.code >= 240) {
        const int drum = note.code - 240;
        int steps = 0;
        while (drum < 10 && steps < 14 && kDrums[drum][steps] != 0) ++steps;
        for (int k = 0; k < steps; ++k) {
          writes.push_back({start + kMillisecond * static_cast<std::uint64_t>(k),
                            1193181u / static_cast<unsigned>(kDrums[drum][k])});
        }
        off = start + kMillisecond * static_cast<std::uint64_t>(steps);
      } else if (note.code != 0 && note.code % 16 < 12 && note.code / 16 >= 1 &&
                 note.code / 16 <= 6) {
        const int hertz = static_cast<int>(std::floor(64 * std::pow(2.0L, note.code / 16 - 1) *
                                                      std::pow(2.0L, (note.code % 16) / 12.0L)));
        writes.push_back({start, 1193181u / static_cast<unsigned>(hertz)});
      }
      if (writes.empty()) {
        signal.push_back({start, 0});
      } else {
        // Half-cycle by half-cycle: a count takes effect at the first edge
        // at or after its writing.
        std::size_t next = 1;
        std::uint64_t count = writes[0].second;
        std::uint64_t time = start;
        int level = 1;
        while (time < off) {
          signal.push_back({time, level});
          time += kClock * (level > 0 ? (count + 1) / 2 : count / 2);
          level = -level;
          while (next < writes.size() && writes[next].first <= time) count = writes[next++].second;
        }
        signal.push_back({off, 0});
      }
      start = end;
    }
  }
  signal.push_back({start, 0});
  return signal;
}

// Returns the level at each sample's instant, samples [0, count) at `rate`.
std::vector<int> pointSampled(const std::vector<Level>& signal, int rate, std::size_t count) {
  std::vector<int> levels(count);
  std::size_t at = 0;
  for (std::size_t n = 0; n < count; ++n) {
    // Sample n stands at n / rate seconds: the last change at or before it.
    while (at + 1 < signal.size() &&
           Wide{signal[at + 1].time} * static_cast<unsigned>(rate) <= Wide{n} * 13125000u) {
      ++at;
    }
    levels[n] = signal[at].level * kSpeakerAmplitude;
  }
  return levels;
}

std::uint64_t songUnits(const std::vector<std::string>& lines) {
  std::uint64_t ticks = 0;
  for (const std::string& line : lines) {
    for (const SoundNote& note : parsePlayLine(line).notes) {
      ticks += static_cast<std::uint64_t>(note.ticks());
    }
  }
  return ticks * kTick;
}

std::vector<std::string> drumLines() {
  // (3 is the triplet sign, no drum.)
  return {"q0", "q1", "q2", "q4", "q5", "q6", "q7", "q8", "q9"};
}

TEST(ZztSongStreamTest, RawIsTheTimersLevelAtEachSample) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"every drum", drumLines()},
      {"tones and rests", {"qcxs+dxtex", "", "i3ex3cx", "---tc+++++b", "tb#c!c"}},
      {"one-tick notes", {"tcdcdcdcdefgab+c-ba9c"}},
      {"drums between tones", {"c9c4d1e2f5g6a7b8+c0"}},
  };
  for (const Case& c : cases) {
    for (const int rate : {8000, 11025, 44100, 48000, 96000}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(rate) + " Hz");
      const ZzmSong song = songOf(c.lines);
      ZztSongStream stream(song, RenderOptions{.rate = rate, .raw = true});
      const std::vector<std::int16_t> samples = renderAll(stream, 1000);
      const auto expectedLength = static_cast<std::size_t>(
          (Wide{songUnits(c.lines)} * static_cast<unsigned>(rate) * 2 + 13125000u) /
          (2 * Wide{13125000u}));
      ASSERT_EQ(samples.size(), expectedLength);
      const std::vector<int> expected =
          pointSampled(referenceSignal(c.lines), rate, samples.size());
      const auto differs = std::mismatch(samples.begin(), samples.end(), expected.begin());
      EXPECT_TRUE(differs.first == samples.end())
          << "sample " << (differs.first - samples.begin()) << " is " << *differs.first << ", not "
          << *differs.second;
    }
  }
}

TEST(ZztSongStreamTest, ADrumIsABuzzOfItsOneMillisecondSteps) {
  // A bass drum's steps of 224 to 621 Hz make about 10 half-cycles in its
  // 14 ms, high about half the time; then the speaker is off.
  const ZzmSong song = songOf({"q9"});
  const int rate = 48000;
  ZztSongStream stream(song, RenderOptions{.rate = rate, .raw = true});
  const std::vector<std::int16_t> samples = renderAll(stream);
  const std::size_t drum = 14 * rate / 1000;
  int edges = 0, high = 0;
  for (std::size_t i = 0; i < drum; ++i) {
    if (i > 0 && samples[i] != samples[i - 1]) ++edges;
    if (samples[i] > 0) ++high;
  }
  EXPECT_GE(edges, 8);
  EXPECT_LE(edges, 12);
  EXPECT_GT(high, static_cast<int>(drum) * 3 / 10);
  EXPECT_LT(high, static_cast<int>(drum) * 7 / 10);
  EXPECT_TRUE(std::all_of(samples.begin() + static_cast<long>(drum) + 1, samples.end(),
                          [](std::int16_t s) { return s == 0; }));
}

TEST(ZztSongStreamTest, RawStepsAboveHalfTheRateStillSound) {
  // Drum 4 at 8 kHz: its steps of 4517, 4895 and 5124 Hz (from 5, 8 and
  // 12 ms) lie above half the rate, and still turn the level over.
  const ZzmSong song = songOf({"4"});
  ZztSongStream stream(song, RenderOptions{.rate = 8000, .raw = true});
  const std::vector<std::int16_t> samples = renderAll(stream);
  for (const std::size_t step : {5u, 8u, 12u}) {
    SCOPED_TRACE(step);
    // The step's samples after the half-cycle it starts in.
    const auto first = samples.begin() + static_cast<long>(8 * step + 1);
    const auto last = samples.begin() + static_cast<long>(8 * step + 8);
    EXPECT_TRUE(std::any_of(first, last, [](std::int16_t s) { return s > 0; }));
    EXPECT_TRUE(std::any_of(first, last, [](std::int16_t s) { return s < 0; }));
  }
}

TEST(ZztSongStreamTest, AHighToneSoundsAtALowRate) {
  // +++c is 2048 Hz: below half of 8 kHz, its fundamental is kept.
  const ZzmSong song = songOf({"+++c"});
  ZztSongStream stream(song, RenderOptions{.rate = 8000});
  const std::vector<std::int16_t> samples = renderAll(stream);
  double energy = 0;
  for (const std::int16_t s : samples) energy += static_cast<double>(s) * s;
  const double rms = std::sqrt(energy / static_cast<double>(samples.size()));
  // The fundamental of a square of height A: 4A / pi, its RMS over sqrt 2.
  EXPECT_GT(rms, 0.8 * 4 * kSpeakerAmplitude / std::numbers::pi / std::sqrt(2.0));
}

// The stream's samples from `from` on, after seek(from).
std::vector<std::int16_t> renderFrom(SongStream& stream, std::uint64_t from, std::size_t chunk) {
  stream.seek(from);
  return renderAll(stream, chunk);
}

TEST(ZztSongStreamTest, ChunksOfAnySizeAndSeeksGiveTheSameSamples) {
  const ZzmSong song = songOf({"q.c#x+3g i7", "", "w-a!0 s12", "tcdefgab", "t4c4d9e9", "3c"});
  for (const int rate : {8000, 44100}) {
    for (const bool raw : {true, false}) {
      SCOPED_TRACE(std::to_string(rate) + (raw ? " Hz raw" : " Hz band-limited"));
      const RenderOptions options{.rate = rate, .raw = raw};
      const auto perSecond = static_cast<std::uint64_t>(rate);
      ZztSongStream whole(song, options);
      const std::vector<std::int16_t> expected = renderAll(whole, 1 << 20);
      ASSERT_EQ(expected.size(), whole.length());
      for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        ZztSongStream stream(song, options);
        EXPECT_EQ(renderAll(stream, chunk), expected) << chunk;
      }
      // Seeks: into notes, drums and their steps, just after edges, to the
      // last sample and past the end; a used stream and a new one.
      const std::uint64_t length = expected.size();
      const std::uint64_t note = sampleAtTick(12, rate);  // the i7 drum
      std::vector<std::uint64_t> targets = {
          0,          1,          16,           17,         18,        note - 17,
          note - 1,   note,       note + 1,     note + 5,   note + 40, note + perSecond / 500,
          length / 3, length / 2, length - 300, length - 1, length,    length + 9};
      for (std::uint64_t s = note; s < note + perSecond / 50; s += 3) targets.push_back(s);
      ZztSongStream used(song, options);
      for (const std::uint64_t target : targets) {
        SCOPED_TRACE("seek to " + std::to_string(target));
        const std::vector<std::int16_t> tail(
            expected.begin() + static_cast<long>(std::min(target, length)), expected.end());
        ZztSongStream fresh(song, options);
        EXPECT_EQ(renderFrom(fresh, target, 333), tail);
        EXPECT_EQ(renderFrom(used, target, 4096), tail);
      }
    }
  }
}

TEST(ZztSongStreamTest, SeekingSkipsTheSongWithoutRenderingIt) {
  // Hours of long notes: a seek near the end costs no more than a note.
  std::vector<std::string> lines(400, "3c3d3e3f3g3a3b");
  const ZzmSong song = songOf(lines);
  ZztSongStream stream(song, RenderOptions{.rate = 48000});
  ASSERT_GT(stream.length(), 48000ull * 3600 * 10);
  const std::uint64_t target = stream.length() - 48000 * 3 - 12345;
  stream.seek(target);
  std::vector<std::int16_t> block(4096);
  EXPECT_EQ(stream.render(block), block.size());
  // The same as a short song of the last two notes, rendered from its start:
  // a stream that never seeked, so a wrong timer state after a seek into a
  // long note cannot show on both sides alike.
  const ZzmSong last = songOf({"3a3b"});
  ZztSongStream alone(last, RenderOptions{.rate = 48000, .startTick = 400 * 7 * 256 - 2 * 256});
  const std::uint64_t offset = stream.length() - alone.length();
  ASSERT_GE(target, offset);
  const std::vector<std::int16_t> whole = renderAll(alone);
  ASSERT_EQ(whole.size(), alone.length());
  ASSERT_GE(whole.size(), target - offset + block.size());
  const auto from = whole.begin() + static_cast<long>(target - offset);
  const std::vector<std::int16_t> expected(from, from + static_cast<long>(block.size()));
  EXPECT_EQ(block, expected);
}

// The spectral check: the render against the speaker's signal band-limited
// ideally, both in Nuttall windows of kWindow samples. The render's side is
// a plain DFT; the ideal side is the exact Fourier transform of the
// windowed signal, a sum of exponentials over its edges. Below 0.4 of the
// rate nothing folds back into the ideal signal, so there the two agree up
// to the render's error.
constexpr std::size_t kWindow = 4096;
constexpr double kNuttall[4] = {0.355768, 0.487396, 0.144232, 0.012604};

struct Spectra {
  double error = 0;   // below 0.4 of the rate
  double signal = 0;  // below half the rate
};

double nuttall(double t) {
  const double x = 2 * std::numbers::pi * t / static_cast<double>(kWindow);
  return kNuttall[0] - kNuttall[1] * std::cos(x) + kNuttall[2] * std::cos(2 * x) -
         kNuttall[3] * std::cos(3 * x);
}

// Returns the spectra of samples [from, from + kWindow) of the render and
// of the signal.
Spectra compareWindow(const std::vector<std::int16_t>& samples, const std::vector<Level>& signal,
                      int rate, std::size_t from) {
  const std::size_t bins = kWindow * 4 / 10;
  const double n = static_cast<double>(kWindow);
  // The render's DFT, plain, bin by bin.
  std::vector<std::complex<double>> turns(kWindow);
  for (std::size_t m = 0; m < kWindow; ++m) {
    turns[m] = std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(m) / n);
  }
  std::vector<double> windowed(kWindow);
  for (std::size_t i = 0; i < kWindow; ++i) {
    windowed[i] = nuttall(static_cast<double>(i)) * samples[from + i];
  }
  // The signal in the window: its level at the start, its edges as times
  // from the start, in samples.
  const std::uint64_t den = 13125000;
  const auto unitsToSample = [&](std::uint64_t time) {
    const Wide scaled = Wide{time} * static_cast<unsigned>(rate);
    const auto whole = static_cast<std::uint64_t>(scaled / den);
    const auto rest = static_cast<double>(static_cast<std::uint64_t>(scaled % den));
    return static_cast<double>(static_cast<std::int64_t>(whole) - static_cast<std::int64_t>(from)) +
           rest / static_cast<double>(den);
  };
  double startLevel = 0, level = 0;
  std::vector<std::pair<double, double>> edges;  // time, height
  double dc = 0, lastTime = 0;
  for (const Level& change : signal) {
    const double t = unitsToSample(change.time);
    const double value = change.level * kSpeakerAmplitude;
    if (t <= 0) {
      startLevel = level = value;
      continue;
    }
    if (t >= n) break;
    if (value != level) {
      dc += level * (t - lastTime);
      edges.push_back({t, value - level});
      lastTime = t;
      level = value;
    }
  }
  dc += level * (n - lastTime);
  const double endLevel = level;
  // I(q): the transform of the signal over the window's span at bin q.
  const auto span = [&](long q) -> std::complex<double> {
    if (q == 0) return dc;
    std::complex<double> sum = endLevel - startLevel;
    for (const auto& [t, height] : edges) {
      sum -= height * std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(q) * t / n);
    }
    const double theta = 2 * std::numbers::pi * static_cast<double>(q) / n;
    return sum / std::complex<double>(0, -theta);
  };
  std::vector<std::complex<double>> spans(kWindow / 2 + 8);
  for (long q = -3; q < static_cast<long>(kWindow / 2) + 4; ++q) {
    spans[static_cast<std::size_t>(q + 3)] = span(q);
  }
  const auto at = [&](long q) { return spans[static_cast<std::size_t>(q + 3)]; };
  Spectra result;
  for (std::size_t k = 0; k <= kWindow / 2; ++k) {
    const auto q = static_cast<long>(k);
    const std::complex<double> ideal =
        kNuttall[0] * at(q) - kNuttall[1] / 2 * (at(q - 1) + at(q + 1)) +
        kNuttall[2] / 2 * (at(q - 2) + at(q + 2)) - kNuttall[3] / 2 * (at(q - 3) + at(q + 3));
    result.signal += std::norm(ideal);
    if (k > bins) continue;
    std::complex<double> rendered = 0;
    for (std::size_t i = 0, m = 0; i < kWindow; ++i, m = (m + k) & (kWindow - 1)) {
      rendered += windowed[i] * turns[m];
    }
    result.error += std::norm(rendered - ideal);
  }
  return result;
}

double decibels(const Spectra& spectra) {
  return 10 * std::log10(std::max(spectra.error, 1e-30) / spectra.signal);
}

struct SpectralCase {
  std::string name;
  std::vector<std::string> lines;
  std::vector<double> windows;  // where they start, in seconds
};

std::vector<SpectralCase> spectralCases() {
  std::vector<SpectralCase> cases;
  static constexpr const char* kTones[] = {"c", "d#", "f#", "a", "b"};
  for (int octave = 1; octave <= 6; ++octave) {
    std::string shift(static_cast<std::size_t>(std::abs(octave - 3)), octave < 3 ? '-' : '+');
    for (const char* tone : kTones) {
      cases.push_back({std::string("tone ") + tone + std::to_string(octave),
                       {"x" + shift + "w" + tone + "x"},
                       {0.02, 0.8}});
    }
  }
  std::string oneTick = "t";
  for (int i = 0; i < 20; ++i) oneTick += "cd";
  cases.push_back({"one-tick notes", {oneTick}, {0.0, 0.3, 0.9}});
  cases.push_back({"repeated tone c", {"t" + std::string(40, 'c')}, {0.0, 0.3, 0.9}});
  cases.push_back({"repeated tone b6", {"t++" + std::string(40, 'b')}, {0.1, 0.7}});
  for (const std::string& drum : drumLines()) {
    cases.push_back({"drum " + drum.substr(1), {"x" + drum + "c"}, {0.05}});
  }
  cases.push_back({"drum after drum", {"t1245678901245678901"}, {0.0, 0.2, 0.5}});
  return cases;
}

void expectSpectra(const SpectralCase& c, int rate, double limit, double& worst) {
  const ZzmSong song = songOf(c.lines);
  ZztSongStream stream(song, RenderOptions{.rate = rate});
  const std::vector<std::int16_t> samples = renderAll(stream);
  const std::vector<Level> signal = referenceSignal(c.lines);
  for (const double seconds : c.windows) {
    SCOPED_TRACE(c.name + " at " + std::to_string(seconds) + " s");
    const auto from = static_cast<std::size_t>(seconds * rate);
    ASSERT_LE(from + kWindow, samples.size());
    const double db = decibels(compareWindow(samples, signal, rate, from));
    EXPECT_LE(db, limit);
    worst = std::max(worst, db);
  }
}

TEST(ZztSongStreamTest, BandLimitedIsTheIdealSignalBelowFourTenthsOfTheRate) {
  struct Rate {
    int hertz;
    double limit;
  };
  for (const Rate rate : {Rate{8000, -50}, Rate{44100, -60}, Rate{48000, -60}}) {
    // The largest error of each kind of case.
    std::map<std::string, double> worst;
    for (const SpectralCase& c : spectralCases()) {
      SCOPED_TRACE(std::to_string(rate.hertz) + " Hz");
      const std::string kind = c.name.substr(0, c.name.find(' '));
      worst.try_emplace(kind, -1000);
      expectSpectra(c, rate.hertz, rate.limit, worst[kind]);
    }
    std::string figures;
    for (const auto& [kind, db] : worst) {
      char figure[64];
      std::snprintf(figure, sizeof figure, " %s %.1f dB", kind.c_str(), db);
      figures += figure;
    }
    RecordProperty("worst_db_at_" + std::to_string(rate.hertz), figures);
    std::printf("the largest errors at %d Hz:%s\n", rate.hertz, figures.c_str());
  }
}

TEST(ZztSongStreamTest, AWholeSongIsTheIdealSignalToo) {
  // The first song of a quavrix run's file, in windows spread over all of
  // it, its 256-tick notes, drums and rests among them.
  const ZzmReadResult read = readZzm(momentSongFile(TimeOfDay{12, 0, 0, 0}));
  ASSERT_TRUE(read.ok());
  const ZzmSong& song = read.file.songs.at(0);
  const std::vector<Level> signal = referenceSignal(song.lines);
  for (const int rate : {8000, 44100, 48000}) {
    SCOPED_TRACE(rate);
    ZztSongStream stream(song, RenderOptions{.rate = rate});
    const std::vector<std::int16_t> samples = renderAll(stream, 65536);
    ASSERT_GT(samples.size(), 100 * kWindow);
    Spectra total;
    double worst = -1000;
    constexpr int kWindows = 24;
    for (int w = 0; w < kWindows; ++w) {
      const std::size_t from = (samples.size() - kWindow) * static_cast<std::size_t>(w) / kWindows;
      const Spectra spectra = compareWindow(samples, signal, rate, from);
      total.error += spectra.error;
      total.signal += spectra.signal;
      if (spectra.signal > 1e6) worst = std::max(worst, decibels(spectra));
    }
    const double limit = rate == 8000 ? -50 : -60;
    EXPECT_LE(worst, limit);
    EXPECT_LE(decibels(total), limit);
    std::printf("a song at %d Hz: %.1f dB in all, %.1f dB in its worst window\n", rate,
                decibels(total), worst);
  }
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
  EXPECT_EQ(stream.length(), sampleAtTick(19, rate));
  for (const Case& c : cases) {
    const std::uint64_t sample = sampleAtTick(c.ticks, rate) + static_cast<std::uint64_t>(c.offset);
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
    EXPECT_EQ(samples.size(), sampleAtTick(2, 48000));
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](int s) { return s == 0; }));
  }
}

TEST(ZztSongStreamTest, SongsAfterOthersStartFromTheFilesFirstNote) {
  // A song whose notes end between samples: the songs of a file rendered
  // one after another add up to the file's rounded length, and each note's
  // edges stand where the file's time puts them.
  const ZzmSong song = songOf({"tc"});
  std::uint64_t total = 0;
  std::vector<std::int16_t> joined;
  for (std::uint64_t before = 0; before < 10; ++before) {
    ZztSongStream stream(song, RenderOptions{.rate = 44100, .raw = true, .startTick = before});
    total += stream.length();
    const std::vector<std::int16_t> samples = renderAll(stream);
    joined.insert(joined.end(), samples.begin(), samples.end());
  }
  EXPECT_EQ(total, sampleAtTick(10, 44100));
  const std::vector<std::string> lines(10, "tc");
  const std::vector<int> expected = pointSampled(referenceSignal(lines), 44100, joined.size());
  // The whole file's level, but at each song's end, where its stream stops
  // the speaker.
  std::size_t differ = 0;
  for (std::size_t i = 0; i < joined.size(); ++i) differ += joined[i] != expected[i];
  EXPECT_LE(differ, 10u);
}

}  // namespace
}  // namespace quavrix
