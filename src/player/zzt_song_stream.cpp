#include "player/zzt_song_stream.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "player/speaker.h"

namespace quavrix {
namespace {

// The plain square as a table read like the band-limited ones: high for the
// first half of the cycle.
const std::array<std::int16_t, SquareWavetables::kSize>& plainSquare() {
  static const auto table = [] {
    std::array<std::int16_t, SquareWavetables::kSize> square;
    for (std::size_t i = 0; i < square.size(); ++i) {
      square[i] =
          static_cast<std::int16_t>(i < square.size() / 2 ? kSpeakerAmplitude : -kSpeakerAmplitude);
    }
    return square;
  }();
  return table;
}

std::uint64_t lineTicks(const PlayLine& line) {
  std::uint64_t ticks = 0;
  for (const SoundNote& note : line.notes) ticks += static_cast<std::uint64_t>(note.ticks());
  return ticks;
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
  seek(0);
}

std::uint64_t ZztSongStream::sampleOf(std::uint64_t tick) const {
  return sampleAtTick(options_.startTick + tick, options_.rate) - baseSample_;
}

void ZztSongStream::seek(std::uint64_t sample) {
  position_ = 0;
  line_ = 0;
  notes_ = song_.lines.empty() ? PlayLine{} : parsePlayLine(song_.lines[0]);
  note_ = 0;
  tick_ = 0;
  inNote_ = false;
  segmentEnd_ = 0;
  wave_ = Wave::kSilence;
  if (sample == 0) return;
  if (sample >= length_) {
    // Past the last note: the stream has ended.
    line_ = song_.lines.empty() ? 0 : song_.lines.size() - 1;
    notes_ = song_.lines.empty() ? PlayLine{} : parsePlayLine(song_.lines[line_]);
    note_ = notes_.notes.size();
    position_ = segmentEnd_ = length_;
    return;
  }
  // The line that holds the sample, then its note, as noteAt finds them.
  const auto after =
      std::upper_bound(lineTicks_.begin(), lineTicks_.end(), sample,
                       [this](std::uint64_t s, std::uint64_t tick) { return s < sampleOf(tick); });
  line_ = static_cast<std::size_t>(after - lineTicks_.begin()) - 1;
  notes_ = parsePlayLine(song_.lines[line_]);
  tick_ = lineTicks_[line_];
  while (nextNote() && noteEnd_ <= sample) {
  }
  inNote_ = true;
  position_ = segmentEnd_ = sample;
  if (current_.isTone()) {
    // The wave where it would stand had the note played from its start.
    startWave(speakerFrequency(toneHertz(current_.code)), noteEnd_);
    phase_ = static_cast<std::uint32_t>(increment_ * (sample - noteStart_));
  } else if (current_.isRest()) {
    wave_ = Wave::kSilence;
    segmentEnd_ = noteEnd_;
  } else if (nextSegment() && wave_ != Wave::kSilence) {
    // A drum: the step that holds the sample, its wave as from the step's
    // start (see nextSegment).
    const std::uint64_t step = drumStep_ - 1;
    const std::uint64_t stepStart =
        noteStart_ + (step * static_cast<std::uint64_t>(options_.rate) * 2 + 1000) / 2000;
    phase_ = static_cast<std::uint32_t>(increment_ * (sample - stepStart));
  }
}

bool ZztSongStream::nextNote() {
  for (;;) {
    while (note_ == notes_.notes.size()) {
      if (line_ + 1 >= song_.lines.size()) return false;
      ++line_;
      notes_ = parsePlayLine(song_.lines[line_]);
      note_ = 0;
    }
    current_ = notes_.notes[note_++];
    const std::uint64_t start = tick_;
    tick_ += static_cast<std::uint64_t>(current_.ticks());
    noteStart_ = sampleOf(start);
    noteEnd_ = sampleOf(tick_);
    drumStep_ = 0;
    if (noteEnd_ > noteStart_) return true;
  }
}

void ZztSongStream::startWave(double hertz, std::uint64_t end) {
  segmentEnd_ = end;
  phase_ = 0;
  if (options_.raw) {
    // Above half the rate the plain square still toggles; at or above the
    // rate it would stand still, and the speaker's sound is lost anyway.
    const double cycles = hertz / options_.rate;
    wave_ = hertz > 0 && cycles < 1 ? Wave::kRaw : Wave::kSilence;
    table_ = plainSquare().data();
    increment_ = static_cast<std::uint32_t>(std::llround(cycles * 4294967296.0));
    return;
  }
  const int harmonics = SquareWavetables::harmonicsFor(hertz, options_.rate);
  if (harmonics == 0) {
    wave_ = Wave::kSilence;
    return;
  }
  wave_ = Wave::kTable;
  table_ = SquareWavetables::table(harmonics);
  increment_ = static_cast<std::uint32_t>(std::llround(hertz / options_.rate * 4294967296.0));
}

bool ZztSongStream::nextSegment() {
  for (;;) {
    if (!inNote_ || position_ >= noteEnd_) {
      if (!nextNote()) return false;
      inNote_ = true;
      if (current_.isTone()) {
        startWave(speakerFrequency(toneHertz(current_.code)), noteEnd_);
        return true;
      }
      if (current_.isRest()) {
        wave_ = Wave::kSilence;
        segmentEnd_ = noteEnd_;
        return true;
      }
    }
    // A drum: its 1 ms steps from the note's start, then silence.
    const std::span<const std::uint16_t> steps = drumSteps(current_.code - 240);
    if (drumStep_ < steps.size()) {
      const auto rate = static_cast<std::uint64_t>(options_.rate);
      const std::uint64_t end =
          std::min(noteEnd_, noteStart_ + ((drumStep_ + 1) * rate * 2 + 1000) / 2000);
      const int hertz = steps[drumStep_++];
      if (end <= position_) continue;
      startWave(speakerFrequency(hertz), end);
      return true;
    }
    // After the steps, silence to the note's end; none when the steps
    // filled the note.
    wave_ = Wave::kSilence;
    segmentEnd_ = noteEnd_;
    if (segmentEnd_ > position_) return true;
    inNote_ = false;
  }
}

void ZztSongStream::fill(std::span<std::int16_t> out) {
  switch (wave_) {
    case Wave::kSilence:
      std::fill(out.begin(), out.end(), std::int16_t{0});
      return;
    case Wave::kRaw:
    case Wave::kTable: {
      constexpr int kShift = 32 - SquareWavetables::kIndexBits;
      const std::int16_t* table = table_;
      const std::uint32_t increment = increment_;
      std::uint32_t phase = phase_;
      std::int16_t* samples = out.data();
      const std::size_t count = out.size();
      std::size_t i = 0;
      // Four phases at a time, each a step from its own of four before.
      const std::uint32_t step = 4 * increment;
      std::uint32_t p0 = phase, p1 = phase + increment, p2 = phase + 2 * increment,
                    p3 = phase + 3 * increment;
      for (; i + 4 <= count; i += 4) {
        samples[i] = table[p0 >> kShift];
        samples[i + 1] = table[p1 >> kShift];
        samples[i + 2] = table[p2 >> kShift];
        samples[i + 3] = table[p3 >> kShift];
        p0 += step;
        p1 += step;
        p2 += step;
        p3 += step;
      }
      phase = p0;
      for (; i < count; ++i) {
        samples[i] = table[phase >> kShift];
        phase += increment;
      }
      phase_ = phase;
      return;
    }
  }
}

std::size_t ZztSongStream::render(std::span<std::int16_t> out) {
  std::size_t written = 0;
  while (written < out.size()) {
    if (position_ >= segmentEnd_ && !nextSegment()) break;
    const auto count = static_cast<std::size_t>(
        std::min<std::uint64_t>(out.size() - written, segmentEnd_ - position_));
    fill(out.subspan(written, count));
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
