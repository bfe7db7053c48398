// What rendering the samples costs against writing the same number of bytes
// of silence to a file the same way (64 KiB writes into the page cache):
// the synthesis should cost no more than the output itself, a ratio of at
// most 2. The songs: the file of a quavrix run (mostly drums and 256-tick
// notes), a song of every tone of the table, band-limited and raw, and a
// song of drums one tick each (the most edges a second); and the synthesis
// alone, its bytes dropped. Each edge of the speaker costs a band-limited
// step, so the cost follows the edges a second more than the samples.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "player/moment_song.h"
#include "player/render_to_file.h"
#include "zzm/zzm_reader.h"

namespace quavrix {
namespace {

// A file in the temporary directory, emptied before each round.
class FileSink : public SampleSink {
 public:
  FileSink() {
    const char* directory = std::getenv("TMPDIR");
    std::string path = std::string(directory != nullptr ? directory : "/tmp") + "/wavbench.XXXXXX";
    fd_ = ::mkstemp(path.data());
    if (fd_ >= 0) ::unlink(path.c_str());
  }
  ~FileSink() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  void restart() {
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) std::abort();
  }
  bool write(std::span<const std::int16_t> samples) override {
    return writeBytes(std::as_bytes(samples));
  }
  bool writeBytes(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
      const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
      if (count <= 0) return false;
      bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return true;
  }

 private:
  int fd_ = -1;
};

// Takes the bytes and drops them: the synthesis alone.
class NullSink : public SampleSink {
 public:
  bool write(std::span<const std::int16_t> samples) override {
    benchmark::DoNotOptimize(samples.data());
    return true;
  }
};

ZzmFile momentFile() {
  return readZzm(momentSongFile(TimeOfDay{12, 0, 0, 0})).file;
}

// Every tone of the table as a whole note, ten times over.
ZzmFile toneFile() {
  std::string text = "; $SONG 1\n";
  for (int round = 0; round < 10; ++round) {
    for (const char* octave : {"---", "--", "-", "", "+", "++"}) {
      text += std::string("w") + octave + "cc#dd#eff#gg#aa#b\n";
    }
  }
  return readZzm(text).file;
}

// Drums one tick each, eight of the nine (all but 0) over and over: 48,000
// ticks, some 44 minutes.
ZzmFile drumFile() {
  std::string text = "; $SONG 1\n";
  for (int line = 0; line < 2000; ++line) text += "t124567891245678912456789\n";
  return readZzm(text).file;
}

std::vector<int> allSongs(const ZzmFile& file) {
  std::vector<int> songs;
  for (std::size_t i = 0; i < file.songs.size(); ++i) songs.push_back(static_cast<int>(i));
  return songs;
}

void renderBenchmark(benchmark::State& state, const ZzmFile& file, bool raw) {
  FileSink sink;
  if (!sink.ok()) {
    state.SkipWithError("no temporary file");
    return;
  }
  const std::vector<int> songs = allSongs(file);
  const RenderOptions options{.rate = 48000, .raw = raw};
  for (auto _ : state) {
    sink.restart();
    if (!renderSongs(file, songs, options, sink)) state.SkipWithError("write failed");
  }
  const std::uint64_t bytes = 2 * renderedSamples(file, songs, options);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

void silenceBenchmark(benchmark::State& state, const ZzmFile& file) {
  FileSink sink;
  if (!sink.ok()) {
    state.SkipWithError("no temporary file");
    return;
  }
  const std::uint64_t bytes = 2 * renderedSamples(file, allSongs(file), RenderOptions{});
  const std::vector<std::byte> zeros(65536);
  for (auto _ : state) {
    sink.restart();
    for (std::uint64_t left = bytes; left > 0;) {
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
      if (!sink.writeBytes(std::span(zeros.data(), count))) state.SkipWithError("write failed");
      left -= count;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

void BM_RenderRunFile(benchmark::State& state) {
  renderBenchmark(state, momentFile(), false);
}
BENCHMARK(BM_RenderRunFile)->Unit(benchmark::kMillisecond);

void BM_SilenceOfRunFile(benchmark::State& state) {
  silenceBenchmark(state, momentFile());
}
BENCHMARK(BM_SilenceOfRunFile)->Unit(benchmark::kMillisecond);

void BM_RenderEveryTone(benchmark::State& state) {
  renderBenchmark(state, toneFile(), false);
}
BENCHMARK(BM_RenderEveryTone)->Unit(benchmark::kMillisecond);

void BM_RenderEveryToneRaw(benchmark::State& state) {
  renderBenchmark(state, toneFile(), true);
}
BENCHMARK(BM_RenderEveryToneRaw)->Unit(benchmark::kMillisecond);

void BM_SilenceOfEveryTone(benchmark::State& state) {
  silenceBenchmark(state, toneFile());
}
BENCHMARK(BM_SilenceOfEveryTone)->Unit(benchmark::kMillisecond);

void BM_RenderDrums(benchmark::State& state) {
  renderBenchmark(state, drumFile(), false);
}
BENCHMARK(BM_RenderDrums)->Unit(benchmark::kMillisecond);

void BM_SilenceOfDrums(benchmark::State& state) {
  silenceBenchmark(state, drumFile());
}
BENCHMARK(BM_SilenceOfDrums)->Unit(benchmark::kMillisecond);

// The synthesis alone: rendering with the bytes dropped.
void nowhereBenchmark(benchmark::State& state, const ZzmFile& file, bool raw) {
  const std::vector<int> songs = allSongs(file);
  const RenderOptions options{.rate = 48000, .raw = raw};
  NullSink sink;
  for (auto _ : state) {
    if (!renderSongs(file, songs, options, sink)) state.SkipWithError("write failed");
  }
  const std::uint64_t bytes = 2 * renderedSamples(file, songs, options);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

void BM_RenderRunFileNowhere(benchmark::State& state) {
  nowhereBenchmark(state, momentFile(), false);
}
BENCHMARK(BM_RenderRunFileNowhere)->Unit(benchmark::kMillisecond);

void BM_RenderEveryToneNowhere(benchmark::State& state) {
  nowhereBenchmark(state, toneFile(), false);
}
BENCHMARK(BM_RenderEveryToneNowhere)->Unit(benchmark::kMillisecond);

void BM_RenderEveryToneRawNowhere(benchmark::State& state) {
  nowhereBenchmark(state, toneFile(), true);
}
BENCHMARK(BM_RenderEveryToneRawNowhere)->Unit(benchmark::kMillisecond);

void BM_RenderDrumsNowhere(benchmark::State& state) {
  nowhereBenchmark(state, drumFile(), false);
}
BENCHMARK(BM_RenderDrumsNowhere)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quavrix
