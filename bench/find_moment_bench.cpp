// What --find-moment costs: the whole day searched for the moments of one
// quavrix file. Goal: well under a second (some 0.1 s).
#include <benchmark/benchmark.h>

#include <string>

#include "player/moment_song.h"

namespace quavrix {
namespace {

void BM_FindMomentsOfAFile(benchmark::State& state) {
  const std::string file = momentSongFile({12, 34, 56, 78});
  for (auto _ : state) benchmark::DoNotOptimize(findMoments(file));
}
BENCHMARK(BM_FindMomentsOfAFile)->Unit(benchmark::kMillisecond);

void BM_FindMomentsOfAFileNoRunWrites(benchmark::State& state) {
  std::string file = momentSongFile({12, 34, 56, 78});
  file[file.size() - 3] = 'x';
  for (auto _ : state) benchmark::DoNotOptimize(findMoments(file));
}
BENCHMARK(BM_FindMomentsOfAFileNoRunWrites)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quavrix
