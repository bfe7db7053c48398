// Renders songs one after another into a sink of samples, streamed in
// blocks, so that a song of any length takes the same memory.
#ifndef QUAVRIX_PLAYER_RENDER_TO_FILE_H_
#define QUAVRIX_PLAYER_RENDER_TO_FILE_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "player/song_stream.h"
#include "zzm/zzm_file.h"

namespace quavrix {

// Where the samples go.
class SampleSink {
 public:
  virtual ~SampleSink() = default;
  // Takes all of `samples`. Returns false when it cannot; the sink keeps why.
  [[nodiscard]] virtual bool write(std::span<const std::int16_t> samples) = 0;
};

// Told after each block how many samples of how many are written.
using RenderProgressCall = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Returns the samples that file.songs[i] for each i of `songs` give at
// `options`, one after another.
std::uint64_t renderedSamples(const ZzmFile& file, std::span<const int> songs,
                              const RenderOptions& options);

// Writes the samples of file.songs[i] for each i of `songs` to `sink`, the
// songs one after another from the first note, calling `progress` (when
// set) after each block. Returns false as soon as the sink refuses.
[[nodiscard]] bool renderSongs(const ZzmFile& file, std::span<const int> songs,
                               const RenderOptions& options, SampleSink& sink,
                               const RenderProgressCall& progress = {});

// Returns the title a rendered file's tag carries: the file's title, and
// with `song` (an index into file.songs, or -1 for all songs) that song's
// number and title.
std::string renderTitle(const ZzmFile& file, int song);

}  // namespace quavrix

#endif  // QUAVRIX_PLAYER_RENDER_TO_FILE_H_
