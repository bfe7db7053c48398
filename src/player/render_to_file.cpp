#include "player/render_to_file.h"

#include <vector>

#include "player/song_analysis.h"
#include "player/volume.h"

namespace quavrix {
namespace {

// Samples rendered and handed on at a time.
constexpr std::size_t kBlockSamples = 32768;

// Calls `each` with the options of each song's stream: each starts where
// the ticks of the songs before it end, so that they add up exactly.
// Returns false as soon as a call does.
template <typename Each>
bool forEachSong(const ZzmFile& file, std::span<const int> songs, const RenderOptions& options,
                 Each each) {
  RenderOptions songOptions = options;
  songOptions.startTick = 0;
  for (const int index : songs) {
    const ZzmSong& song = file.songs[static_cast<std::size_t>(index)];
    if (!each(song, songOptions)) return false;
    songOptions.startTick += analyzeSong(song).ticks;
  }
  return true;
}

}  // namespace

std::uint64_t renderedSamples(const ZzmFile& file, std::span<const int> songs,
                              const RenderOptions& options) {
  std::uint64_t total = 0;
  forEachSong(file, songs, options, [&](const ZzmSong& song, const RenderOptions& songOptions) {
    total += makeSongStream(song, songOptions)->length();
    return true;
  });
  return total;
}

bool renderSongs(const ZzmFile& file, std::span<const int> songs, const RenderOptions& options,
                 SampleSink& sink, const RenderProgressCall& progress) {
  const std::uint64_t total = progress ? renderedSamples(file, songs, options) : 0;
  std::vector<std::int16_t> samples(kBlockSamples);
  std::uint64_t done = 0;
  return forEachSong(file, songs, options,
                     [&](const ZzmSong& song, const RenderOptions& songOptions) {
                       const std::unique_ptr<SongStream> stream = makeSongStream(song, songOptions);
                       for (;;) {
                         const std::size_t count = stream->render(samples);
                         if (count == 0) return true;
                         const std::span<std::int16_t> block(samples.data(), count);
                         // Each block passes here on its way to the file: what changes the
                         // samples themselves goes at this one place.
                         applyVolume(block, options.volume);
                         if (!sink.write(block)) return false;
                         done += count;
                         if (progress) progress(done, total);
                       }
                     });
}

std::string renderTitle(const ZzmFile& file, int song) {
  std::string title = file.title;
  if (song < 0) return title;
  const ZzmSong& chosen = file.songs[static_cast<std::size_t>(song)];
  if (!title.empty()) title += ": ";
  const std::string number = std::to_string(chosen.number);
  title += chosen.title.empty() ? "song " + number : number + ". " + chosen.title;
  return title;
}

}  // namespace quavrix
