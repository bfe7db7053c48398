#include "player/zzt_song_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "player/band_limited_step.h"
#include "player/speaker.h"

// Lanes below are vectors of the compiler's own, inlined everywhere: the
// warning that passing them changes the calling convention without AVX
// concerns calls that never happen.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quavrix {
namespace {

constexpr int kHalfWidth = BandLimitedStep::kHalfWidth;
constexpr int kLead = BandLimitedStep::kLead;

// Eight samples of the window, in one AVX register or two SSE ones.
using Lanes = float __attribute__((vector_size(32)));

std::uint64_t lineTicks(const PlayLine& line) {
  std::uint64_t ticks = 0;
  for (const SoundNote& note : line.notes) ticks += static_cast<std::uint64_t>(note.ticks());
  return ticks;
}

// Returns value * numerator / denominator, rounded down, without the
// product overflowing. REQUIRES: numerator * denominator < 2^64.
std::uint64_t scaled(std::uint64_t value, std::uint64_t numerator, std::uint64_t denominator,
                     std::uint64_t* rest = nullptr) {
  const std::uint64_t whole = value / denominator, part = value % denominator;
  const std::uint64_t product = part * numerator;
  if (rest != nullptr) *rest = product % denominator;
  return whole * numerator + product / denominator;
}

// Returns `value` rounded down to a whole number of groups.
std::int64_t groupOf(std::int64_t value) {
  return value & ~std::int64_t{7};
}

[[gnu::always_inline]] inline Lanes loadLanes(const float* values) {
  Lanes lanes;
  std::memcpy(&lanes, values, sizeof lanes);
  return lanes;
}

// Stores the lanes as samples: each rounded to the nearest whole number,
// ties to even, and clamped to 16 bits.
[[gnu::always_inline]] inline void storeSamples(const Lanes& lanes, std::int16_t* out) {
#if defined(__SSE2__)
  // The conversion rounds as the processor is set to, to nearest; the
  // pack saturates.
  __m128 low, high;
  std::memcpy(&low, &lanes, sizeof low);
  std::memcpy(&high, reinterpret_cast<const char*>(&lanes) + sizeof low, sizeof high);
  const __m128i samples = _mm_packs_epi32(_mm_cvtps_epi32(low), _mm_cvtps_epi32(high));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), samples);
#else
  for (std::size_t i = 0; i < 8; ++i) {
    out[i] = static_cast<std::int16_t>(std::clamp(std::nearbyint(lanes[i]), -32768.0f, 32767.0f));
  }
#endif
}

// The sample of a level, a whole number as the sum of whole heights.
std::int16_t levelSample(float level) {
  return static_cast<std::int16_t>(std::clamp(level, -32768.0f, 32767.0f));
}

// Sets out[from, to) to `value`, sixteen at a time: the last sixteen may
// run past `to` as far as out's end, into samples the caller sets later.
[[gnu::always_inline]] inline void fill(std::span<std::int16_t> out, std::int64_t from,
                                        std::int64_t to, std::int16_t value) {
  using Wide = std::int16_t __attribute__((vector_size(32)));
  auto i = static_cast<std::size_t>(from);
  const auto stop = static_cast<std::size_t>(to);
  const Wide values = Wide{} + value;
  for (; i < stop && i + 16 <= out.size(); i += 16)
    std::memcpy(out.data() + i, &values, sizeof values);
  for (; i < stop; ++i) out[i] = value;
}

}  // namespace

std::unique_ptr<SongStream> makeSongStream(const ZzmSong& song, const RenderOptions& options) {
  return std::make_unique<ZztSongStream>(song, options);
}

ZztSongStream::ZztSongStream(const ZzmSong& song, const RenderOptions& options)
    : song_(song), options_(options) {
  lineTicks_.reserve(song.lines.size() + 1);
  std::uint64_t tick = 0;
  for (const std::string& line : song.lines) {
    lineTicks_.push_back(tick);
    tick += lineTicks(parsePlayLine(line));
  }
  lineTicks_.push_back(tick);
  baseSample_ = sampleAtTick(options_.startTick, options_.rate);
  length_ = sampleOf(tick);
  const auto rate = static_cast<std::uint64_t>(options_.rate);
  const std::uint64_t common = std::gcd(rate, kUnitsPerSecond);
  sampleNumerator_ = rate / common;
  sampleDenominator_ = kUnitsPerSecond / common;
  phaseScale_ = (std::uint64_t{1} << (32 + kPhaseShift)) / sampleDenominator_;
  if (!options_.raw) rows_ = BandLimitedStep::rows();
#if defined(__x86_64__)
  __builtin_cpu_init();
  wide_ = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#endif
  songStart_ = options_.startTick * kUnitsPerTick;
  seek(0);
}

std::uint64_t ZztSongStream::sampleOf(std::uint64_t tick) const {
  return sampleAtTick(options_.startTick + tick, options_.rate) - baseSample_;
}

bool ZztSongStream::nextNote() {
  while (note_ == notes_.notes.size()) {
    if (line_ + 1 >= song_.lines.size()) return false;
    ++line_;
    notes_ = parsePlayLine(song_.lines[line_]);
    note_ = 0;
  }
  current_ = notes_.notes[note_++];
  noteStart_ = songStart_ + noteTick_ * kUnitsPerTick;
  noteTick_ += static_cast<std::uint64_t>(current_.ticks());
  noteEnd_ = songStart_ + noteTick_ * kUnitsPerTick;
  command_ = 0;
  inNote_ = true;
  // A drum's steps, then NoSound a step after the last; a tone or a rest
  // is one command.
  drum_ = current_.isDrum() ? drumSteps(current_.code - 240) : std::span<const std::uint16_t>{};
  commands_ = drum_.empty() ? 1 : static_cast<int>(drum_.size()) + 1;
  return true;
}

std::uint64_t ZztSongStream::nextCommandTime() const {
  if (ended_) return SpeakerTimer::kNever;
  if (command_ < commands_) {
    return noteStart_ + static_cast<std::uint64_t>(command_) * kUnitsPerMillisecond;
  }
  // The next note's start, or the song's end.
  return inNote_ ? noteEnd_ : songStart_;
}

void ZztSongStream::applyCommand() {
  if (command_ == commands_) {
    if (!nextNote()) {
      // The queue is empty: the engine stops the speaker.
      timer_.noSound();
      ended_ = true;
      return;
    }
  }
  const int command = command_++;
  if (current_.isDrum()) {
    const auto step = static_cast<std::size_t>(command);
    if (command == 0) timer_.noSound();
    if (step < drum_.size()) {
      timer_.sound(noteStart_ + step * kUnitsPerMillisecond, timerCount(drum_[step]));
    } else {
      timer_.noSound();
    }
    return;
  }
  // A tone restarts the wave; a rest, or a slot without a frequency,
  // leaves the speaker off.
  timer_.noSound();
  if (current_.isTone()) timer_.sound(noteStart_, timerCount(toneHertz(current_.code)));
}

[[gnu::always_inline]] inline void ZztSongStream::placeTime(std::uint64_t time) {
  // From the last edge: a tone's edges are its two half-cycles apart, so
  // the two last steps are kept and the division is rarely made.
  const std::uint64_t step = time - placedTime_;
  std::uint64_t whole = 0, rest = 0;
  if (step == spans_[0].units) {
    whole = spans_[0].whole;
    rest = spans_[0].rest;
  } else if (step == spans_[1].units) {
    whole = spans_[1].whole;
    rest = spans_[1].rest;
  } else {
    whole = scaled(step, sampleNumerator_, sampleDenominator_, &rest);
    spans_[1] = spans_[0];
    spans_[0] = {step, whole, rest};
  }
  placedTime_ = time;
  placedSample_ += whole;
  placedRest_ += rest;
  if (placedRest_ >= sampleDenominator_) {
    placedRest_ -= sampleDenominator_;
    ++placedSample_;
  }
}

[[gnu::always_inline]] inline bool ZztSongStream::nextEdge(Edge& edge) {
  for (;;) {
    const std::uint64_t command = commandAt_;
    const std::uint64_t own = timer_.nextEdge();
    const int before = timer_.level();
    std::uint64_t time = own;
    if (own < command) {
      timer_.edge();
    } else {
      if (command == SpeakerTimer::kNever) return false;
      applyCommand();
      commandAt_ = nextCommandTime();
      if (timer_.level() == before) continue;
      time = command;
    }
    placeTime(time);
    const std::uint64_t rest = placedRest_;
    edge.sample = static_cast<std::int64_t>(placedSample_) - static_cast<std::int64_t>(baseSample_);
    edge.phase = static_cast<std::uint32_t>((rest * phaseScale_) >> kPhaseShift);
    if (options_.raw && rest > 0) {
      // Point-sampled: the first sample at or after the edge has its level.
      ++edge.sample;
      edge.phase = 0;
    }
    edge.height = static_cast<float>((timer_.level() - before) * kSpeakerAmplitude);
    return true;
  }
}

void ZztSongStream::seek(std::uint64_t sample) {
  position_ = std::min(sample, length_);
  hasStep_ = false;
  line_ = 0;
  notes_ = song_.lines.empty() ? PlayLine{} : parsePlayLine(song_.lines[0]);
  note_ = 0;
  noteTick_ = 0;
  inNote_ = false;
  commands_ = 0;
  ended_ = false;
  command_ = 0;
  timer_ = SpeakerTimer{};
  // The engine is set where it stood at a time just before the first edge
  // whose step reaches the sample, without making the edges before it.
  // Far enough back that every edge whose step, or its ones up to the end
  // of its last group, reaches a sample from position_ on is laid anew, so
  // that each sample is the same sum as from the start.
  const auto back = static_cast<std::uint64_t>(kWindow + kGroup);
  std::uint64_t from = songStart_;
  if (position_ > back) {
    const std::uint64_t before = baseSample_ + position_ - back;
    from = std::max(from, scaled(before, sampleDenominator_, sampleNumerator_));
  }
  if (from > songStart_) {
    // The note that sounds just before `from`: its line, then the note.
    const std::uint64_t tick = (from - 1 - songStart_) / kUnitsPerTick;
    const auto after = std::upper_bound(lineTicks_.begin(), lineTicks_.end(), tick);
    line_ = static_cast<std::size_t>(after - lineTicks_.begin()) - 1;
    if (line_ + 1 < lineTicks_.size()) {
      notes_ = parsePlayLine(song_.lines[line_]);
      noteTick_ = lineTicks_[line_];
      for (const SoundNote& note : notes_.notes) {
        if (noteTick_ + static_cast<std::uint64_t>(note.ticks()) > tick) break;
        noteTick_ += static_cast<std::uint64_t>(note.ticks());
        ++note_;
      }
      if (!nextNote()) ended_ = true;
      while (nextCommandTime() < from) {
        timer_.skipTo(nextCommandTime());
        applyCommand();
      }
      timer_.skipTo(from);
    } else {
      ended_ = true;
    }
  }
  commandAt_ = nextCommandTime();
  placedTime_ = from;
  placedSample_ = scaled(from, sampleNumerator_, sampleDenominator_, &placedRest_);
  // The window starts at the group of the first tap of the first edge to
  // come, all of it the level there.
  tail_ = static_cast<float>(timer_.level() * kSpeakerAmplitude);
  std::fill(std::begin(window_), std::end(window_), tail_);
  windowStart_ = groupOf(static_cast<std::int64_t>(placedSample_) -
                         static_cast<std::int64_t>(baseSample_) - (kHalfWidth - 1));
  flatFrom_ = windowStart_;
}

[[gnu::always_inline]] inline void ZztSongStream::takeEdge() {
  hasStep_ = true;
  Edge edge;
  if (!nextEdge(edge)) {
    step_.first = kNoStep;
    return;
  }
  step_.height = edge.height;
  if (options_.raw) {
    step_.first = edge.sample;
    return;
  }
  // The phase tabled at or before the edge's, and the fraction of the way
  // to the next.
  constexpr int kFractionBits = 32 - BandLimitedStep::kPhaseBits;
  step_.first = edge.sample - (kHalfWidth - 1);
  step_.row = rows_ + (edge.phase >> kFractionBits) * 2 * BandLimitedStep::kRow;
  step_.part = static_cast<float>(edge.phase & ((1u << kFractionBits) - 1)) *
               (1.0f / static_cast<float>(1u << kFractionBits)) * edge.height;
}

// The window's four groups stay in registers while edges are laid and
// samples given out, so that a step is two multiply-adds a group and a
// group's samples a store, with no memory that one edge writes and the
// next reads, and no list of the steps under way.
[[gnu::always_inline]] inline void ZztSongStream::synthesize(std::span<std::int16_t> out) {
  static_assert(kWindow == 4 * kGroup && kGroup == 8);
  const auto start = static_cast<std::int64_t>(position_);
  const auto end = start + static_cast<std::int64_t>(out.size());
  Lanes group0 = loadLanes(window_), group1 = loadLanes(window_ + 8),
        group2 = loadLanes(window_ + 16), group3 = loadLanes(window_ + 24);
  std::int64_t at = windowStart_;
  for (;;) {
    if (!hasStep_) takeEdge();
    if (step_.first < at + kGroup) {
      // The step's taps from lane first - at on, then ones to the window's
      // end; past it the level has the step's height.
      const Lanes height = Lanes{} + step_.height, part = Lanes{} + step_.part;
      const float* taps = step_.row + kLead - (step_.first - at);
      const float* slopes = taps + BandLimitedStep::kRow;
      group0 += height * loadLanes(taps) + part * loadLanes(slopes);
      group1 += height * loadLanes(taps + 8) + part * loadLanes(slopes + 8);
      group2 += height * loadLanes(taps + 16) + part * loadLanes(slopes + 16);
      group3 += height * loadLanes(taps + 24) + part * loadLanes(slopes + 24);
      tail_ += step_.height;
      flatFrom_ = at + kWindow;
      hasStep_ = false;
      continue;
    }
    // No step to come reaches the first group: its samples are whole.
    if (at >= start && at + kGroup <= end) {
      storeSamples(group0, out.data() + (at - start));
    } else {
      std::int16_t samples[kGroup];
      storeSamples(group0, samples);
      for (std::int64_t s = std::max(at, start); s < std::min(at + kGroup, end); ++s) {
        out[static_cast<std::size_t>(s - start)] = samples[s - at];
      }
    }
    if (at + kGroup > end) break;
    group0 = group1;
    group1 = group2;
    group2 = group3;
    group3 = Lanes{} + tail_;
    at += kGroup;
    if (at >= flatFrom_) {
      // Nothing but the level up to the next step's group: a plain fill.
      const std::int64_t until = groupOf(std::min(step_.first, end));
      if (until > at) {
        fill(out, std::max(at, start) - start, std::max(until, start) - start, levelSample(tail_));
        at = until;
      }
    }
    if (at >= end) break;
  }
  std::memcpy(window_, &group0, sizeof group0);
  std::memcpy(window_ + 8, &group1, sizeof group1);
  std::memcpy(window_ + 16, &group2, sizeof group2);
  std::memcpy(window_ + 24, &group3, sizeof group3);
  windowStart_ = at;
}

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) void ZztSongStream::synthesizeWide(
    std::span<std::int16_t> out) {
  synthesize(out);
}
#else
void ZztSongStream::synthesizeWide(std::span<std::int16_t> out) {
  synthesize(out);
}
#endif

void ZztSongStream::synthesizeRaw(std::span<std::int16_t> out) {
  const auto start = static_cast<std::int64_t>(position_);
  const auto end = start + static_cast<std::int64_t>(out.size());
  std::int64_t done = start;
  for (;;) {
    if (!hasStep_) takeEdge();
    if (step_.first >= end) break;
    if (step_.first > done) {
      fill(out, done - start, step_.first - start, levelSample(tail_));
      done = step_.first;
    }
    tail_ += step_.height;
    hasStep_ = false;
  }
  fill(out, done - start, end - start, levelSample(tail_));
}

std::size_t ZztSongStream::render(std::span<std::int16_t> out) {
  const auto count =
      static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), length_ - position_));
  if (count == 0) return 0;
  if (options_.raw) {
    synthesizeRaw(out.first(count));
  } else if (wide_) {
    synthesizeWide(out.first(count));
  } else {
    synthesize(out.first(count));
  }
  position_ += count;
  return count;
}

TextPosition ZztSongStream::noteAt(std::uint64_t sample) const {
  if (sample >= length_) return {};
  // The line whose samples hold `sample`: the last that starts at or before
  // it (an empty line starts where the next does, so never this one).
  const auto after =
      std::upper_bound(lineTicks_.begin(), lineTicks_.end(), sample,
                       [this](std::uint64_t s, std::uint64_t tick) { return s < sampleOf(tick); });
  const auto line = static_cast<std::size_t>(after - lineTicks_.begin()) - 1;
  if (line != seenLine_) {
    seenNotes_ = parsePlayLine(song_.lines[line]);
    seenLine_ = line;
  }
  std::uint64_t tick = lineTicks_[line];
  for (const SoundNote& note : seenNotes_.notes) {
    tick += static_cast<std::uint64_t>(note.ticks());
    if (sample < sampleOf(tick)) return {static_cast<int>(line), note.column};
  }
  return {};
}

}  // namespace quavrix
