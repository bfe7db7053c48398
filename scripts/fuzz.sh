#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time,
# starting from the committed seed corpus. Fails on any crash.
#   scripts/fuzz.sh [seconds per target, default 20]
# Each target, fuzz/NAME/NAME_fuzz.cpp, starts from its seeds in
# fuzz/NAME/seeds/, which are only read. New inputs go to
# build-fuzz/corpus/NAME/ and crash, leak and timeout files to
# build-fuzz/artifacts/NAME/. A crash file that shows a real fault belongs in
# fuzz/NAME/seeds/, where every test build replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=build-fuzz
scripts/install-deps.sh fuzz

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DQUAVRIX_FUZZERS=ON -DBUILD_TESTING=OFF \
  -DQUAVRIX_BENCHMARKS=OFF -DQUAVRIX_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" >/dev/null
cmake --build "$build" -j "$(nproc)"

status=0
# The targets are those whose sources exist now; a build directory may still
# hold the program of one that has gone.
for source in fuzz/*/*_fuzz.cpp; do
  name=$(basename "$source" .cpp)
  target=$build/$name
  seeds=$(dirname "$source")/seeds
  corpus=$build/corpus/${name%_fuzz}
  artifacts=$build/artifacts/${name%_fuzz}
  log=$build/${name}.log
  mkdir -p "$corpus" "$artifacts"
  echo "fuzzing $name for ${seconds}s"
  # The first directory takes the new inputs; the seeds are read only.
  if ! "$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=0 \
    -artifact_prefix="$artifacts/" "$corpus" "$seeds" >"$log" 2>&1; then
    echo "$name failed; its input is in $artifacts/:" >&2
    tail -40 "$log" >&2
    status=1
  fi
  tail -1 "$log"
done
exit $status
