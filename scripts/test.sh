#!/usr/bin/env bash
# Builds Quavrix with its tests and benchmarks and runs every test.
#   scripts/test.sh                       the normal build, in build/
#   QUAVRIX_SANITIZE=ON scripts/test.sh   AddressSanitizer and UBSan, in build-asan/
# As root it first installs what the build and the tests need when it is
# missing; otherwise it names the missing packages and stops.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

sanitize=${QUAVRIX_SANITIZE:-OFF}
build=${QUAVRIX_BUILD_DIR:-build}
[[ $sanitize == ON && -z ${QUAVRIX_BUILD_DIR:-} ]] && build=build-asan
jobs=$(nproc)

cmake -S . -B "$build" -DQUAVRIX_WERROR=ON -DQUAVRIX_SANITIZE="$sanitize" -DBUILD_TESTING=ON \
  -DQUAVRIX_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --no-tests=error --output-on-failure -j "$jobs"
