// A song's sound as a stream of 16-bit samples, and where in the song's text
// the stream stands: what the WAV writer and the live player both draw on.
#ifndef QUAVRIX_PLAYER_SONG_STREAM_H_
#define QUAVRIX_PLAYER_SONG_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "zzm/zzm_file.h"

namespace quavrix {

struct RenderOptions {
  int rate = 48000;  // samples a second, 8,000 to 192,000
  bool raw = false;  // the speaker's level at each sample's instant, not band-limited
  // The ticks that the file's songs before this one last: the song's
  // notes then start at their exact times counted from the file's first
  // note, and its first sample is round(t * rate) for t its start, so that
  // songs rendered one after another add up exactly.
  std::uint64_t startTick = 0;
  // Percent of the full volume, 0 to 100: applied to the stream's samples
  // by whoever plays or writes them (applyVolume), not by the stream.
  int volume = 100;
};

// Where a note stands in its song: the index of its line in ZzmSong::lines
// and the column (from 0) of its character there.
struct TextPosition {
  int line = -1;  // -1: no note (before the first, or past the end)
  int column = -1;

  friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

class SongStream {
 public:
  virtual ~SongStream() = default;

  // Fills `out` with the next samples. Returns how many it wrote: out.size(),
  // fewer only at the song's end, 0 once the song has ended.
  [[nodiscard]] virtual std::size_t render(std::span<std::int16_t> out) = 0;
  // Returns the song's length in samples.
  virtual std::uint64_t length() const = 0;
  // Starts the stream again from sample `sample` of the song (0: its first
  // sample; past the end: ended), giving from there exactly the samples a
  // stream rendered from the start gives. Costs about what rendering a
  // note does, wherever the sample lies.
  virtual void seek(std::uint64_t sample) = 0;
  // Returns where the note sounding at sample `sample` stands in the text.
  // Cheap for a sample at or a little before the one render() gives next,
  // as the live display asks.
  virtual TextPosition noteAt(std::uint64_t sample) const = 0;
};

// Returns the stream of `song` at `options`. `song` must outlive it.
std::unique_ptr<SongStream> makeSongStream(const ZzmSong& song, const RenderOptions& options);

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_SONG_STREAM_H_
