/*
 * Turns the chosen songs into one WAV byte stream, front to back. The notation is parsed first for
 * its ticks, which fix the header's sizes; then each song's stream is rendered, scaled, converted
 * to bytes and gathered in a block that goes to the sink when full. The header is right only if
 * the streams give as many samples as the ticks promised.
 */
#include "player/wav_render.h"

#include <algorithm>
#include <array>
#include <vector>

#include "player/song_analysis.h"
#include "player/speaker.h"
#include "player/volume.h"
#include "player/wav_format.h"
#include "player/zzt_notation.h"

namespace quavrix {
namespace {

// Bytes written at a time.
constexpr std::size_t kBlockBytes = 65536;

std::uint64_t songTicks(const ZzmSong& song) {
  std::uint64_t ticks = 0;
  for (const std::string& line : song.lines) {
    for (const SoundNote& note : parsePlayLine(line).notes) {
      ticks += static_cast<std::uint64_t>(note.ticks());
    }
  }
  return ticks;
}

}  // namespace

std::uint64_t wavSamples(const ZzmFile& file, std::span<const int> songs, int rate) {
  std::uint64_t ticks = 0;
  for (const int index : songs) ticks += songTicks(file.songs[static_cast<std::size_t>(index)]);
  // Ticks are summed before the one conversion; converting song by song could add a rounding error
  // for each.
  return sampleAtTick(ticks, rate);
}

bool renderWav(const ZzmFile& file, std::span<const int> songs, const RenderOptions& options,
               ByteSink& sink) {
  // Whole blocks from the file's start, the header in the first: each
  // write fills whole pages of the host's cache.
  std::vector<std::uint8_t> buffer(kBlockBytes);
  std::vector<std::int16_t> samples(kBlockBytes / 2);
  const auto header = wavHeader(wavSamples(file, songs, options.rate), options.rate);
  std::copy(header.begin(), header.end(), buffer.begin());
  std::size_t used = header.size();

  RenderOptions songOptions = options;
  songOptions.startTick = 0;
  for (const int index : songs) {
    const ZzmSong& song = file.songs[static_cast<std::size_t>(index)];
    const std::unique_ptr<SongStream> stream = makeSongStream(song, songOptions);
    for (;;) {
      // Never 0, which would make an empty render look like the song's end: `used` stays even and
      // returns to 0 when the block fills. The first block has room for (65536 - 44) / 2 = 32746
      // samples.
      const std::size_t room = (buffer.size() - used) / 2;
      const std::size_t count = stream->render(std::span(samples.data(), room));
      if (count == 0) break;
      applyVolume(std::span(samples.data(), count), options.volume);
      wavSampleBytes(std::span<const std::int16_t>(samples.data(), count),
                     std::span(buffer.data() + used, 2 * count));
      used += 2 * count;
      if (used == buffer.size()) {
        if (!sink.write(buffer)) return false;
        used = 0;
      }
    }
    // The next stream starts on the tick where this song ends, so its rounding follows the whole
    // file's time, as the header's count does.
    songOptions.startTick += songTicks(song);
  }
  // The rest of the last block; empty when the final sample just filled one.
  return sink.write(std::span(buffer.data(), used));
}

}  // namespace quavrix
