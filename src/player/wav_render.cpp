#include "player/wav_render.h"

#include <array>
#include <vector>

#include "player/song_analysis.h"
#include "player/speaker.h"
#include "player/wav_format.h"
#include "player/zzt_notation.h"

namespace quavrix {
namespace {

// Samples rendered and written at a time: 64 KiB of bytes.
constexpr std::size_t kBlockSamples = 32768;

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
  return sampleAtTick(ticks, rate);
}

bool renderWav(const ZzmFile& file, std::span<const int> songs, const RenderOptions& options,
               ByteSink& sink) {
  const std::uint64_t samples = wavSamples(file, songs, options.rate);
  const auto header = wavHeader(samples, options.rate);
  if (!sink.write(header)) return false;
  std::vector<std::int16_t> block(kBlockSamples);
  std::vector<std::uint8_t> bytes(2 * kBlockSamples);
  RenderOptions songOptions = options;
  songOptions.startTick = 0;
  for (const int index : songs) {
    const ZzmSong& song = file.songs[static_cast<std::size_t>(index)];
    const std::unique_ptr<SongStream> stream = makeSongStream(song, songOptions);
    for (;;) {
      const std::size_t count = stream->render(block);
      if (count == 0) break;
      const std::span<std::uint8_t> out(bytes.data(), 2 * count);
      wavSampleBytes(std::span<const std::int16_t>(block.data(), count), out);
      if (!sink.write(out)) return false;
    }
    songOptions.startTick += songTicks(song);
  }
  return true;
}

}  // namespace quavrix
