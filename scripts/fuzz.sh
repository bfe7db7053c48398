#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time,
# starting from the committed seed corpus. Fails on any crash.
#   scripts/fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=build-fuzz
command -v clang++-14 >/dev/null || { echo "fuzzing needs clang-14 (apt-get install clang-14)" >&2; exit 1; }

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DQUAVRIX_FUZZERS=ON -DQUAVRIX_TESTS=OFF \
  -DQUAVRIX_BENCHMARKS=OFF -DQUAVRIX_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" >/dev/null
cmake --build "$build" -j "$(nproc)"

status=0
for target in "$build"/*_fuzz; do
  name=$(basename "$target")
  seeds=fuzz/${name%_fuzz}
  work=$(mktemp -d)
  [[ -d $seeds ]] && cp -r "$seeds"/. "$work"/
  echo "fuzzing $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=0 "$work" >"$work.log" 2>&1; then
    echo "$name failed:" >&2
    tail -40 "$work.log" >&2
    status=1
  fi
  tail -1 "$work.log"
  rm -rf "$work" "$work.log"
done
exit $status
