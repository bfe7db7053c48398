#include "player/zzt_song_stream.h"

#include <algorithm>
#include <numeric>

#include "player/band_limited_step.h"
#include "player/speaker.h"

namespace quavrix {
namespace {

// Samples made at a time.
constexpr std::size_t kBlock = 1024;
constexpr int kHalfWidth = BandLimitedStep::kHalfWidth;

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
  // Rounded to nearest through a positive offset, which truncation then
  // rounds down: a form the compiler turns into vector instructions.
  value = value < -32768.0f ? -32768.0f : value;
  value = value > 32767.0f ? 32767.0f : value;
  return static_cast<std::int16_t>(static_cast<int>(value + 32768.5f) - 32768);
}

}  // namespace

std::unique_ptr<SongStream> makeSongStream(const ZzmSong& song, const RenderOptions& options) {
  return std::make_unique<ZztSongStream>(song, options);
}

ZztSongStream::ZztSongStream(const ZzmSong& song, const RenderOptions& options)
    : song_(song), options_(options), steps_(kBlock + 2 * kHalfWidth, 0.0f) {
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
  songStart_ = options_.startTick * kUnitsPerTick;
  changes_.reserve(64);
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

bool ZztSongStream::nextEdge(Edge& edge) {
  for (;;) {
    const std::uint64_t command = nextCommandTime();
    const std::uint64_t own = timer_.nextEdge();
    const int before = timer_.level();
    std::uint64_t time = own;
    if (own < command) {
      timer_.edge();
    } else {
      if (command == SpeakerTimer::kNever) return false;
      applyCommand();
      if (timer_.level() == before) continue;
      time = command;
    }
    std::uint64_t rest = 0;
    const std::uint64_t sample = scaled(time, sampleNumerator_, sampleDenominator_, &rest);
    edge.sample = static_cast<std::int64_t>(sample) - static_cast<std::int64_t>(baseSample_);
    edge.phase = static_cast<std::uint32_t>((rest << 32) / sampleDenominator_);
    if (options_.raw && rest > 0) {
      // Point-sampled: the first sample at or after the edge has its level.
      ++edge.sample;
      edge.phase = 0;
    }
    edge.level = static_cast<float>(timer_.level() * kSpeakerAmplitude);
    edge.height = static_cast<float>((timer_.level() - before) * kSpeakerAmplitude);
    return true;
  }
}

void ZztSongStream::seek(std::uint64_t sample) {
  position_ = std::min(sample, length_);
  std::fill(steps_.begin(), steps_.end(), 0.0f);
  changes_.clear();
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
}

void ZztSongStream::layEdge(const Edge& edge) {
  const auto start = static_cast<std::int64_t>(position_);
  if (!options_.raw) {
    // The step's first tap is kHalfWidth - 1 samples before the edge's
    // whole sample; taps before position_ were given out already.
    const std::int64_t first = edge.sample - (kHalfWidth - 1) - start;
    const auto skipped = static_cast<int>(std::max<std::int64_t>(0, -first));
    if (skipped < BandLimitedStep::kTaps) {
      const auto at = static_cast<std::size_t>(first + skipped);
      BandLimitedStep::add(
          std::span(steps_.data() + at, static_cast<std::size_t>(BandLimitedStep::kTaps - skipped)),
          edge.phase, edge.height, skipped);
    }
    changes_.push_back({edge.sample + 1, edge.level});
  } else {
    changes_.push_back({edge.sample, edge.level});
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
  std::size_t done = 0;
  std::size_t used = 0;
  const auto fillTo = [&](std::size_t to) {
    const float level = level_;
    if (options_.raw) {
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(done),
                out.begin() + static_cast<std::ptrdiff_t>(to), static_cast<std::int16_t>(level));
    } else {
      const float* steps = steps_.data();
      std::int16_t* samples = out.data();
      for (std::size_t i = done; i < to; ++i) samples[i] = toSample(level + steps[i]);
    }
    done = to;
  };
  for (; used < changes_.size() && changes_[used].sample < end; ++used) {
    const std::int64_t at = std::max(changes_[used].sample - start, std::int64_t{0});
    if (static_cast<std::size_t>(at) > done) fillTo(static_cast<std::size_t>(at));
    level_ = changes_[used].level;
  }
  fillTo(out.size());
  changes_.erase(changes_.begin(), changes_.begin() + static_cast<std::ptrdiff_t>(used));
  if (!options_.raw) {
    const std::size_t count = out.size();
    std::copy(steps_.begin() + static_cast<std::ptrdiff_t>(count),
              steps_.begin() + static_cast<std::ptrdiff_t>(count + 2 * kHalfWidth), steps_.begin());
    std::fill(steps_.begin() + 2 * kHalfWidth,
              steps_.begin() + static_cast<std::ptrdiff_t>(count + 2 * kHalfWidth), 0.0f);
  }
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
