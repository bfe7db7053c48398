#!/usr/bin/env bash
# Builds Quavrix and runs every test.
#   scripts/test.sh                 the normal build, in build/
#   QUAVRIX_SANITIZE=ON scripts/test.sh   AddressSanitizer and UBSan, in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."

# Tools the tests drive besides the compiler: a real terminal emulator and a
# pinned clock.
need=()
command -v tmux >/dev/null || need+=(tmux)
command -v faketime >/dev/null || need+=(faketime)
if ((${#need[@]})); then
  if [[ $(id -u) == 0 ]] && command -v apt-get >/dev/null; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
  else
    echo "The tests need the Debian packages: ${need[*]} (apt-get install ${need[*]})" >&2
    exit 1
  fi
fi

sanitize=${QUAVRIX_SANITIZE:-OFF}
build=${QUAVRIX_BUILD_DIR:-build}
[[ $sanitize == ON && -z ${QUAVRIX_BUILD_DIR:-} ]] && build=build-asan
jobs=$(nproc)

cmake -S . -B "$build" -DQUAVRIX_WERROR=ON -DQUAVRIX_SANITIZE="$sanitize" >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
