// The sound of a song as ZZT's engine plays it through the PC speaker, made
// as it is drawn: one line of the song parsed at a time, the speaker's edges
// worked out at their exact times as the notes are reached, each edge laid
// into the samples as a band-limited step (or point-sampled, raw).
#ifndef QUAVRIX_PLAYER_ZZT_SONG_STREAM_H_
#define QUAVRIX_PLAYER_ZZT_SONG_STREAM_H_

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "player/band_limited_step.h"
#include "player/song_stream.h"
#include "player/speaker_timer.h"
#include "player/zzt_notation.h"

namespace quavrix {

class ZztSongStream : public SongStream {
 public:
  ZztSongStream(const ZzmSong& song, const RenderOptions& options);

  [[nodiscard]] std::size_t render(std::span<std::int16_t> out) override;
  std::uint64_t length() const override { return length_; }
  void seek(std::uint64_t sample) override;
  TextPosition noteAt(std::uint64_t sample) const override;

 private:
  // An edge of the speaker's level, placed among the samples.
  struct Edge {
    std::int64_t sample = 0;  // the whole sample at or before it
    std::uint32_t phase = 0;  // the rest, in units of 2^-32 of a sample
    float height = 0;         // the level after it less the level before
  };
  // Returns the sample of the song's tick `tick`.
  std::uint64_t sampleOf(std::uint64_t tick) const;
  // Moves to the note after the current one. Returns false past the last.
  bool nextNote();
  // Returns when the engine next drives the speaker; kNever once the song
  // is over.
  std::uint64_t nextCommandTime() const;
  // Does what the engine does to the speaker at nextCommandTime().
  void applyCommand();
  // Returns false when the speaker makes no more edges; else sets `edge`.
  bool nextEdge(Edge& edge);
  // Sets placedSample_ and placedRest_ to where speaker time `time` falls.
  // REQUIRES: time >= placedTime_.
  void placeTime(std::uint64_t time);
  // Makes the next edge the pending step_.
  void takeEdge();
  // Fills `out` with samples [position_, position_ + out.size()): lays the
  // steps that reach them into the window and gives out its samples as no
  // step to come reaches them any more. synthesizeWide() is the same where
  // the processor has AVX2 and FMA, its multiply-adds fused (so a sample
  // may differ by a rounding from the other path's, never between seeks).
  void synthesize(std::span<std::int16_t> out);
  void synthesizeWide(std::span<std::int16_t> out);
  // Raw: fills `out` with the level between the edges.
  void synthesizeRaw(std::span<std::int16_t> out);
  const ZzmSong& song_;
  RenderOptions options_;
  std::uint64_t baseSample_ = 0;
  std::uint64_t length_ = 0;
  // The tick at which each line starts; one more at the end.
  std::vector<std::uint64_t> lineTicks_;
  // A time in speaker units u is sample u * sampleNumerator_ /
  // sampleDenominator_ of the file, in lowest terms.
  std::uint64_t sampleNumerator_ = 0, sampleDenominator_ = 0;
  std::uint64_t songStart_ = 0;  // speaker units

  // The engine's place in the song.
  std::size_t line_ = 0;
  PlayLine notes_;
  std::size_t note_ = 0;        // the next note of notes_
  std::uint64_t noteTick_ = 0;  // the song tick at which the next note starts
  SoundNote current_;
  bool inNote_ = false;                        // false before the first note
  bool ended_ = false;                         // the song's last NoSound made
  std::uint64_t noteStart_ = 0, noteEnd_ = 0;  // speaker units
  int command_ = 0;                            // the note's next
  // How many times the engine drives the speaker for the note (0 before
  // the first), and a drum's steps.
  int commands_ = 0;
  std::span<const std::uint16_t> drum_;
  std::uint64_t commandAt_ = 0;  // nextCommandTime()
  SpeakerTimer timer_;

  // The last time placed among the samples: file sample placedSample_ and
  // placedRest_ / sampleDenominator_ of the next.
  std::uint64_t placedTime_ = 0, placedSample_ = 0, placedRest_ = 0;
  // The last two distances between times placed, in units and in samples.
  struct Span {
    std::uint64_t units = 0, whole = 0, rest = 0;
  };
  Span spans_[2];
  // A rest r is the phase (r * phaseScale_) >> kPhaseShift.
  static constexpr int kPhaseShift = 20;
  std::uint64_t phaseScale_ = 0;

  // Where rendering stands.
  std::uint64_t position_ = 0;
  // The samples steps are still laid into: kWindow of them from sample
  // windowStart_ (a whole number of groups of kGroup), each the level
  // plus the steps that reach it so far, in registers while rendering.
  // From there on every sample is tail_, the level after the edges laid;
  // from sample flatFrom_ on no step laid reaches. Raw: tail_ is the level
  // at position_.
  static constexpr int kGroup = 8;
  static constexpr int kWindow = 32;
  alignas(32) float window_[kWindow] = {};
  std::int64_t windowStart_ = 0;
  float tail_ = 0;
  std::int64_t flatFrom_ = 0;
  // The next edge's step, not laid yet: the sample of its first tap (raw:
  // of its change; kNoStep when the speaker makes no more), its row of the
  // table, its height, and the height times the fraction of the way to the
  // next row.
  struct Step {
    std::int64_t first = 0;
    const float* row = nullptr;
    float height = 0;
    float part = 0;
  };
  static constexpr std::int64_t kNoStep = std::numeric_limits<std::int64_t>::max();
  Step step_;
  bool hasStep_ = false;
  bool wide_ = false;  // the processor has AVX2 and FMA
  const float* rows_ = nullptr;

  // The last line noteAt looked into.
  mutable std::size_t seenLine_ = static_cast<std::size_t>(-1);
  mutable PlayLine seenNotes_;
};

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_ZZT_SONG_STREAM_H_
