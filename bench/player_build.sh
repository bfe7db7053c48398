# shellcheck shell=bash
# Sourced by the benchmarks of whole runs of quavrix-play, from the top of
# the tree: the build they share and the reading of peak_memory's figures.

# Builds quavrix-play (Release, in $BUILD_DIR or build-bench/) and the
# helpers bench/NAME.c named, after installing what the benchmarks need.
# Sets build, player and, for each helper, a variable NAME with its path.
build_player() {
  scripts/install-deps.sh bench
  build=${BUILD_DIR:-build-bench}
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQUAVRIX_BENCHMARKS=OFF \
    >/dev/null
  cmake --build "$build" -j "$(nproc)" --target quavrix-play >/dev/null
  player=$PWD/$build/quavrix-play
  local helper
  for helper in "$@"; do
    gcc -O2 -o "$build/$helper" "bench/$helper.c"
    declare -g "$helper=$PWD/$build/$helper"
  done
}

# Makes a work directory below the build directory named after NAME, removed
# when the script ends, and goes into it. Sets work.
enter_work_directory() {
  work=$(mktemp -d "$PWD/$build/$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cd "$work"
}

# Prints the figure NAME of peak_memory's LINE ("VmHWM=... Anonymous=...").
figure() { # figure LINE NAME
  local line=$1 name=$2
  line=${line##*"$name="}
  echo "${line%% *}"
}
