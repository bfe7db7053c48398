#!/usr/bin/env bash
# Builds quavrix and quavrix-play (in build/) and runs quavrix in the current
# terminal and the current directory, where it writes its song file.
#   scripts/run.sh
# As root it first installs the compiler and cmake when they are missing;
# otherwise it names them and stops.
set -euo pipefail
here=$PWD
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" build
build=$root/build
# No tests asked for: none configured, so no word about their libraries.
cmake -S "$root" -B "$build" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target quavrix quavrix-play >/dev/null
cd "$here"
exec "$build/quavrix"
