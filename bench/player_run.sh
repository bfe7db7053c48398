#!/usr/bin/env bash
# Measures whole runs of quavrix-play rendering WAV files:
#   - peak memory (VmHWM of the program's own image, with bench/peak_memory.c)
#     of songs from a second to three hours, at 48 and 192 kHz,
#     band-limited and raw: streamed, it must not grow with a song's length;
#     goal: at most 4 MiB (4096 KiB) for every song;
#   - wall and CPU time of rendering the three-hour song to a file against
#     writing the same number of bytes of zeros to a file with the same
#     64 KiB writes (dd), the file on the disk of the work directory.
# The cost of the synthesis alone against writing silence is measured more
# finely by quavrix_bench (BM_Render*, BM_Silence*).
#
#   bench/player_run.sh                Release build in build-bench/
#   BUILD_DIR=dir bench/player_run.sh  another build directory
# Exit status: 0 when every goal is met, 3 when a goal is missed, 1 on error.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/player_build.sh

rss_goal_kib=4096

build_player peak_memory
enter_work_directory player-bench

# The songs: a few notes; 200 lines of quick tones over all octaves (an
# hour of every pitch); six lines of 127 notes of 256 ticks (2.98 hours, the
# longest that fits a WAV file at 192 kHz).
printf '; $SONG 1\nqcdefgab\n' >short.zzm
printf '%s\n' "$(for i in $(seq 200); do echo 'q---cdefgab+cdefgab+cdefgab+cdefgab+cdefgab+cdefgab'; done)" >dense.zzm
line=3$(printf 'c%.0s' $(seq 127))
for i in $(seq 6); do echo "$line"; done >long.zzm

status=0
printf '%-26s %10s %10s %12s\n' "song, options" "seconds" "VmHWM KiB" "Anonymous KiB"
measure() {
  local label=$1
  shift
  local figures
  figures=$("$peak_memory" "$player" "$@" -o - 2>&1 >/dev/null)
  local hwm anonymous
  hwm=$(figure "$figures" VmHWM)
  anonymous=$(figure "$figures" Anonymous)
  local seconds
  seconds=$("$player" --info "${@: -1}" 2>/dev/null | awk 'NR > 1 && $1 ~ /^[0-9]+$/ {s += $7} END {printf "%.0f", s}')
  printf '%-26s %10s %10s %12s\n' "$label" "$seconds" "$hwm" "$anonymous"
  ((hwm <= rss_goal_kib)) || {
    echo "  goal missed: VmHWM above $rss_goal_kib KiB" >&2
    status=3
  }
}
measure "a few notes, 48 kHz" short.zzm
measure "every pitch, 48 kHz" dense.zzm
measure "every pitch, 192 kHz" --rate 192000 dense.zzm
measure "every pitch, raw" --raw dense.zzm
measure "256-tick notes, 48 kHz" long.zzm
measure "256-tick notes, 192 kHz" --rate 192000 long.zzm

# The three-hour song to a file against as many bytes of zeros.
bytes=$("$player" -o - long.zzm | wc -c)
echo
echo "rendering long.zzm ($bytes bytes) against writing as many zero bytes, 3 runs each:"
for round in 1 2 3; do
  /usr/bin/time -f "render:  %e s wall, %U s user, %S s system" "$player" -o render.wav long.zzm
  /usr/bin/time -f "silence: %e s wall, %U s user, %S s system" \
    dd if=/dev/zero of=silence.wav bs=65536 count=$(((bytes + 65535) / 65536)) conv=fsync status=none
  rm -f render.wav silence.wav
done
exit $status
