// Renders songs one after another into WAV bytes, streamed in blocks, so
// that a song of any length takes the same memory.
#ifndef QUAVRIX_PLAYER_WAV_RENDER_H_
#define QUAVRIX_PLAYER_WAV_RENDER_H_

#include <cstdint>
#include <span>

#include "player/song_stream.h"
#include "zzm/zzm_file.h"

namespace quavrix {

// Where the bytes go.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Stores all of `bytes`. Returns false when it cannot; the sink keeps why.
  [[nodiscard]] virtual bool write(std::span<const std::uint8_t> bytes) = 0;
};

// Returns the samples that file.songs[i] for each i of `songs` give at
// `rate`, one after another.
std::uint64_t wavSamples(const ZzmFile& file, std::span<const int> songs, int rate);

// Writes the header and the samples of file.songs[i] for each i of `songs`,
// the songs one after another from the first note. Returns false as soon
// as the sink refuses.
// REQUIRES: wavSamples(file, songs, options.rate) <= kMaxWavSamples.
[[nodiscard]] bool renderWav(const ZzmFile& file, std::span<const int> songs,
                             const RenderOptions& options, ByteSink& sink);

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_WAV_RENDER_H_
