// The sound of a song as ZZT's engine plays it, made as it is drawn: one line
// of the song parsed at a time, each note's samples computed when reached.
#ifndef QUAVRIX_PLAYER_ZZT_SONG_STREAM_H_
#define QUAVRIX_PLAYER_ZZT_SONG_STREAM_H_

#include <cstdint>
#include <vector>

#include "player/song_stream.h"
#include "player/square_wavetables.h"
#include "player/zzt_notation.h"

namespace quavrix {

class ZztSongStream : public SongStream {
 public:
  ZztSongStream(const ZzmSong& song, const RenderOptions& options);

  [[nodiscard]] std::size_t render(std::span<std::int16_t> out) override;
  std::uint64_t position() const override { return position_; }
  std::uint64_t length() const override { return length_; }
  void seek(std::uint64_t sample) override;
  TextPosition noteAt(std::uint64_t sample) const override;

 private:
  enum class Wave { kSilence, kRaw, kTable };

  // Returns the sample of the song's tick `tick`.
  std::uint64_t sampleOf(std::uint64_t tick) const;
  // Moves to the next note with samples. Returns false past the last.
  bool nextNote();
  // Sets up the note's next stretch of one sound. Returns false when the
  // note has no stretch left.
  bool nextSegment();
  void startWave(double hertz, std::uint64_t end);
  void fill(std::span<std::int16_t> out);

  const ZzmSong& song_;
  RenderOptions options_;
  std::uint64_t baseSample_ = 0;
  std::uint64_t length_ = 0;
  // The tick at which each line starts; one more at the end.
  std::vector<std::uint64_t> lineTicks_;

  // Where rendering stands.
  std::uint64_t position_ = 0;
  std::size_t line_ = 0;
  PlayLine notes_;
  std::size_t note_ = 0;    // the next note of notes_
  std::uint64_t tick_ = 0;  // the song tick at which the next note starts
  bool inNote_ = false;
  SoundNote current_;
  std::uint64_t noteStart_ = 0, noteEnd_ = 0;
  std::size_t drumStep_ = 0;
  std::uint64_t segmentEnd_ = 0;
  Wave wave_ = Wave::kSilence;
  std::uint32_t phase_ = 0, increment_ = 0;
  const std::int16_t* table_ = nullptr;

  // The last line noteAt looked into.
  mutable std::size_t seenLine_ = static_cast<std::size_t>(-1);
  mutable PlayLine seenNotes_;
};

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_ZZT_SONG_STREAM_H_
