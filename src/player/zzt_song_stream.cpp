#include "player/zzt_song_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "player/band_limited_step.h"
#include "player/speaker.h"

namespace quavrix {
namespace {

// Samples made at a time.
constexpr std::size_t kBlock = 1024;
constexpr int kHalfWidth = BandLimitedStep::kHalfWidth;
// The samples mixWide() takes at a time.
constexpr std::int64_t kMixed = 16;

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

std::int16_t toSample(float value) {
  value = value < -32768.0f ? -32768.0f : value;
  value = value > 32767.0f ? 32767.0f : value;
  // To nearest, ties to even, as the vector instructions below round.
#if defined(__SSE2__)
  return static_cast<std::int16_t>(_mm_cvtss_si32(_mm_set_ss(value)));
#else
  return static_cast<std::int16_t>(std::nearbyint(value));
#endif
}

// Sets out[i] to the level, running on by jumps[i], plus steps[i], rounded
// and clamped, for i < count, and clears steps and jumps for the samples to
// come. The level is the running sum of its changes, whole numbers that a
// float adds exactly; the steps' shapes are added.
void mix(float* steps, float* jumps, float& level, std::int16_t* samples, std::size_t count,
         std::size_t i = 0) {
#if defined(__SSE2__)
  // Eight samples at a time: the running sums within the eight first, so
  // that only one addition a group waits for the group before.
  __m128 running = _mm_set1_ps(level);
  const auto prefix = [](__m128 x) {
    x = _mm_add_ps(x, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(x), 4)));
    return _mm_add_ps(x, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(x), 8)));
  };
  for (; i + 8 <= count; i += 8) {
    const __m128 low = prefix(_mm_loadu_ps(jumps + i));
    __m128 high = prefix(_mm_loadu_ps(jumps + i + 4));
    const __m128 stepsLow = _mm_loadu_ps(steps + i), stepsHigh = _mm_loadu_ps(steps + i + 4);
    const __m128 zero = _mm_setzero_ps();
    _mm_storeu_ps(jumps + i, zero);
    _mm_storeu_ps(jumps + i + 4, zero);
    _mm_storeu_ps(steps + i, zero);
    _mm_storeu_ps(steps + i + 4, zero);
    high = _mm_add_ps(high, _mm_shuffle_ps(low, low, _MM_SHUFFLE(3, 3, 3, 3)));
    const __m128 levelLow = _mm_add_ps(low, running);
    const __m128 levelHigh = _mm_add_ps(high, running);
    running = _mm_shuffle_ps(levelHigh, levelHigh, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i first = _mm_cvtps_epi32(_mm_add_ps(levelLow, stepsLow));
    const __m128i second = _mm_cvtps_epi32(_mm_add_ps(levelHigh, stepsHigh));
    // The pack saturates to the 16-bit range.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + i), _mm_packs_epi32(first, second));
  }
  level = _mm_cvtss_f32(running);
#endif
  for (; i < count; ++i) {
    level += jumps[i];
    samples[i] = toSample(level + steps[i]);
    jumps[i] = 0;
    steps[i] = 0;
  }
}

#if defined(__x86_64__)
// Returns the running sums of the eight values of `x`.
__attribute__((target("avx2"), always_inline)) inline __m256 runningSums(__m256 x) {
  x = _mm256_add_ps(x, _mm256_castsi256_ps(_mm256_slli_si256(_mm256_castps_si256(x), 4)));
  x = _mm256_add_ps(x, _mm256_castsi256_ps(_mm256_slli_si256(_mm256_castps_si256(x), 8)));
  // The low half's last sum into the high half.
  const __m256 last = _mm256_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 3, 3));
  return _mm256_add_ps(x, _mm256_permute2f128_ps(last, last, 0x08));
}

// Returns the last of the eight values of `x` in all eight.
__attribute__((target("avx2"), always_inline)) inline __m256 lastOf(__m256 x) {
  const __m256 last = _mm256_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 3, 3));
  return _mm256_permute2f128_ps(last, last, 0x11);
}

// mix() sixteen samples at a time, where the processor has AVX2: the same
// sums in the same order, so the same samples.
__attribute__((target("avx2"))) void mixWide(float* steps, float* jumps, float& level,
                                             std::int16_t* samples, std::size_t count) {
  std::size_t i = 0;
  __m256 running = _mm256_set1_ps(level);
  const __m256 zero = _mm256_setzero_ps();
  for (; i + 16 <= count; i += 16) {
    const __m256 low = runningSums(_mm256_loadu_ps(jumps + i));
    const __m256 high = _mm256_add_ps(runningSums(_mm256_loadu_ps(jumps + i + 8)), lastOf(low));
    const __m256 stepsLow = _mm256_loadu_ps(steps + i), stepsHigh = _mm256_loadu_ps(steps + i + 8);
    _mm256_storeu_ps(jumps + i, zero);
    _mm256_storeu_ps(jumps + i + 8, zero);
    _mm256_storeu_ps(steps + i, zero);
    _mm256_storeu_ps(steps + i + 8, zero);
    const __m256 levelLow = _mm256_add_ps(low, running);
    const __m256 levelHigh = _mm256_add_ps(high, running);
    running = lastOf(levelHigh);
    const __m256i first = _mm256_cvtps_epi32(_mm256_add_ps(levelLow, stepsLow));
    const __m256i second = _mm256_cvtps_epi32(_mm256_add_ps(levelHigh, stepsHigh));
    // The pack saturates, half by half: the quarters put back in order.
    const __m256i packed =
        _mm256_permute4x64_epi64(_mm256_packs_epi32(first, second), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples + i), packed);
  }
  level = _mm256_cvtss_f32(running);
  mix(steps, jumps, level, samples, count, i);
}
#endif

// Sets out[i] to `value` for i < count.
void fillWith(std::int16_t* out, std::size_t count, std::int16_t value) {
  if (value == 0) {
    std::memset(out, 0, count * sizeof(std::int16_t));
    return;
  }
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i values = _mm_set1_epi16(value);
  for (; i + 8 <= count; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), values);
#endif
  for (; i < count; ++i) out[i] = value;
}

}  // namespace

std::unique_ptr<SongStream> makeSongStream(const ZzmSong& song, const RenderOptions& options) {
  return std::make_unique<ZztSongStream>(song, options);
}

ZztSongStream::ZztSongStream(const ZzmSong& song, const RenderOptions& options)
    : song_(song),
      options_(options),
      steps_(kBlock + 2 * kHalfWidth + 1, 0.0f),
      jumps_(kBlock + 2 * kHalfWidth + 1, 0.0f) {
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
  phases_ = BandLimitedStep::phases();
  busy_.reserve(64);
#if defined(__x86_64__)
  wide_ = BandLimitedStep::hasWide();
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
  return true;
}

int ZztSongStream::commandCount() const {
  if (!inNote_) return 0;
  if (!current_.isDrum()) return 1;
  // A drum's steps, then NoSound a step after the last.
  const std::size_t steps = drumSteps(current_.code - 240).size();
  return steps == 0 ? 1 : static_cast<int>(steps) + 1;
}

std::uint64_t ZztSongStream::nextCommandTime() const {
  if (ended_) return SpeakerTimer::kNever;
  if (command_ < commandCount()) {
    return noteStart_ + static_cast<std::uint64_t>(command_) * kUnitsPerMillisecond;
  }
  // The next note's start, or the song's end.
  return inNote_ ? noteEnd_ : songStart_;
}

void ZztSongStream::applyCommand() {
  if (command_ == commandCount()) {
    if (!nextNote()) {
      // The queue is empty: the engine stops the speaker.
      timer_.noSound();
      ended_ = true;
      return;
    }
  }
  const int command = command_++;
  if (current_.isDrum()) {
    const std::span<const std::uint16_t> steps = drumSteps(current_.code - 240);
    const auto step = static_cast<std::size_t>(command);
    if (command == 0) timer_.noSound();
    if (step < steps.size()) {
      timer_.sound(noteStart_ + step * kUnitsPerMillisecond, timerCount(steps[step]));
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
  std::fill(steps_.begin(), steps_.end(), 0.0f);
  std::fill(jumps_.begin(), jumps_.end(), 0.0f);
  busy_.clear();
  hasEdge_ = false;
  line_ = 0;
  notes_ = song_.lines.empty() ? PlayLine{} : parsePlayLine(song_.lines[0]);
  note_ = 0;
  noteTick_ = 0;
  inNote_ = false;
  ended_ = false;
  command_ = 0;
  timer_ = SpeakerTimer{};
  // The engine is set where it stood at a time just before the first edge
  // whose step reaches the sample, without making the edges before it.
  const auto back = static_cast<std::uint64_t>(kHalfWidth + 1);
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
  level_ = static_cast<float>(timer_.level() * kSpeakerAmplitude);
  commandAt_ = nextCommandTime();
  placedTime_ = from;
  placedSample_ = scaled(from, sampleNumerator_, sampleDenominator_, &placedRest_);
}

[[gnu::always_inline]] inline void ZztSongStream::layEdge(const Edge& edge) {
  const auto start = static_cast<std::int64_t>(position_);
  std::int64_t change = edge.sample;
  if (!options_.raw) {
    // The step's first tap is kHalfWidth - 1 samples before the edge's
    // whole sample; taps before position_ were given out already. Past
    // its last tap the step is the plain change of level.
    const std::int64_t first = edge.sample - (kHalfWidth - 1) - start;
    const auto skipped = static_cast<int>(std::max<std::int64_t>(0, -first));
    if (skipped == 0 && wide_) {
      constexpr int kFractionBits = 32 - BandLimitedStep::kPhaseBits;
      const float fraction = static_cast<float>(edge.phase & ((1u << kFractionBits) - 1)) *
                             (1.0f / static_cast<float>(1u << kFractionBits));
      BandLimitedStep::addWide(steps_.data() + first, phases_[edge.phase >> kFractionBits],
                               fraction, edge.height);
    } else if (skipped < BandLimitedStep::kTaps) {
      const auto at = static_cast<std::size_t>(first + skipped);
      BandLimitedStep::add(
          std::span(steps_.data() + at, static_cast<std::size_t>(BandLimitedStep::kTaps - skipped)),
          edge.phase, edge.height, skipped);
    }
    change = edge.sample + kHalfWidth + 1;
  }
  if (change < start) {
    level_ += edge.height;
    return;
  }
  jumps_[static_cast<std::size_t>(change - start)] += edge.height;
  // The samples the edge reaches, the ranges of several that overlap
  // joined.
  const std::int64_t begin = options_.raw ? change : edge.sample - (kHalfWidth - 1);
  if (!busy_.empty() && busy_.back().second >= begin) {
    busy_.back().second = std::max(busy_.back().second, change + 1);
  } else {
    // Whole groups of kMixed samples, which mix fastest; past the step
    // they add nothing to the level.
    busy_.push_back({begin, begin + (change + 1 - begin + kMixed - 1) / kMixed * kMixed});
  }
}

void ZztSongStream::synthesize(std::span<std::int16_t> out) {
  const auto start = static_cast<std::int64_t>(position_);
  const auto end = start + static_cast<std::int64_t>(out.size());
  // Every edge whose step reaches a sample before `end`.
  const std::int64_t reach = end + kHalfWidth - 1;
  for (;;) {
    if (!hasEdge_ && !nextEdge(edge_)) break;
    hasEdge_ = true;
    if (edge_.sample >= reach) break;
    layEdge(edge_);
    hasEdge_ = false;
  }
  // Between the samples the edges reach, the level stands still.
  const std::size_t count = out.size();
  std::size_t done = 0, used = 0;
  for (; used < busy_.size() && done < count; ++used) {
    const auto begin =
        static_cast<std::size_t>(std::max<std::int64_t>(busy_[used].first - start, 0));
    if (begin >= count) break;
    const auto stop = static_cast<std::size_t>(
        std::min<std::int64_t>(busy_[used].second - start, static_cast<std::int64_t>(count)));
    if (begin > done) fillWith(out.data() + done, begin - done, static_cast<std::int16_t>(level_));
#if defined(__x86_64__)
    if (wide_) {
      mixWide(steps_.data() + begin, jumps_.data() + begin, level_, out.data() + begin,
              stop - begin);
    } else {
      mix(steps_.data() + begin, jumps_.data() + begin, level_, out.data() + begin, stop - begin);
    }
#else
    mix(steps_.data() + begin, jumps_.data() + begin, level_, out.data() + begin, stop - begin);
#endif
    done = stop;
    if (busy_[used].second > end) break;
  }
  if (done < count) fillWith(out.data() + done, count - done, static_cast<std::int16_t>(level_));
  busy_.erase(busy_.begin(), busy_.begin() + static_cast<std::ptrdiff_t>(used));
  if (!busy_.empty()) busy_.front().first = std::max(busy_.front().first, end);
  // What reaches past the block moves to the front; the rest was cleared
  // as it was mixed.
  constexpr std::size_t kAhead = 2 * kHalfWidth + 1;
  const auto moveAhead = [count, kAhead](std::vector<float>& values) {
    std::memmove(values.data(), values.data() + count, kAhead * sizeof(float));
    std::fill(values.begin() + static_cast<std::ptrdiff_t>(std::max(count, kAhead)),
              values.begin() + static_cast<std::ptrdiff_t>(count + kAhead), 0.0f);
  };
  moveAhead(steps_);
  moveAhead(jumps_);
}

std::size_t ZztSongStream::render(std::span<std::int16_t> out) {
  std::size_t written = 0;
  while (written < out.size() && position_ < length_) {
    const auto count = static_cast<std::size_t>(
        std::min<std::uint64_t>({out.size() - written, length_ - position_, kBlock}));
    synthesize(out.subspan(written, count));
    written += count;
    position_ += count;
  }
  return written;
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
