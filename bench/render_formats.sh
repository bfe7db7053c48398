#!/usr/bin/env bash
# Measures quavrix-play rendering the songs of one quavrix file (the moment
# 12:00:00.00, five songs) to each format:
#   - the file's size against the WAV's, and the wall time of the render;
#   - peak memory (VmHWM and anonymous memory, bench/peak_memory.c) against
#     the same program's --info of the file: what the render and the codecs
#     add to the process's own; goal: at most 4 MiB;
#   - FLAC: the render (synthesis and encoding) against the reference encoder
#     flac, at libsndfile's compression level 5, encoding the same samples
#     from the WAV file; goal: at most 1.2 times flac's wall time (medians of
#     RUNS runs each, alternating).
#
#   bench/render_formats.sh                Release build in build-bench/
#   BUILD_DIR=dir RUNS=n bench/render_formats.sh
# Exit status: 0 when every goal is met, 3 when a goal is missed, 1 on error.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/player_build.sh
runs=${RUNS:-5}
moment=12:00:00.00
memory_goal_kib=4096

build_player peak_memory
enter_work_directory formats-bench

# Prints the wall seconds that the command takes.
wall() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
median() { sort -n | awk '{v[NR] = $1} END {printf "%.3f", v[int((NR + 1) / 2)]}'; }

status=0
base=$("$peak_memory" "$player" --moment "$moment" --info 2>&1 >/dev/null)
base_hwm=$(figure "$base" VmHWM)
base_anon=$(figure "$base" Anonymous)
"$player" --moment "$moment" -o song.wav
wav_bytes=$(stat -c %s song.wav)
printf '%-6s %12s %8s %10s %14s %16s\n' format bytes "share" "seconds" "VmHWM KiB +" "anonymous KiB +"
for format in wav flac ogg opus mp3; do
  times=$(for i in $(seq "$runs"); do wall "$player" --moment "$moment" -o "song.$format"; done | median)
  bytes=$(stat -c %s "song.$format")
  memory=$("$peak_memory" "$player" --moment "$moment" -o "song.$format" 2>&1 >/dev/null)
  hwm=$(($(figure "$memory" VmHWM) - base_hwm))
  anon=$(($(figure "$memory" Anonymous) - base_anon))
  printf '%-6s %12s %8s %10s %14s %16s\n' "$format" "$bytes" "1/$(echo "$wav_bytes / $bytes" | bc)" \
    "$times" "$hwm" "$anon"
  ((hwm <= memory_goal_kib)) || {
    echo "  goal missed: $format adds more than $memory_goal_kib KiB" >&2
    status=3
  }
done

echo
echo "FLAC at level 5, $runs runs each: the render against flac encoding the WAV"
render=() reference=()
for i in $(seq "$runs"); do
  render+=("$(wall "$player" --moment "$moment" -o render.flac)")
  reference+=("$(wall flac -5 -f -s -o reference.flac song.wav)")
done
render_median=$(printf '%s\n' "${render[@]}" | median)
reference_median=$(printf '%s\n' "${reference[@]}" | median)
ratio=$(echo "$render_median / $reference_median" | bc -l)
printf 'render %s s, flac %s s, ratio %.2f (goal: at most 1.2)\n' "$render_median" \
  "$reference_median" "$ratio"
flac -d -f -s -o decoded.wav render.flac
cmp -s <(sox decoded.wav -t raw - 2>/dev/null) <(sox song.wav -t raw - 2>/dev/null) ||
  { echo "the FLAC file does not decode to the WAV's samples" >&2; exit 1; }
(($(echo "$ratio <= 1.2" | bc -l))) || {
  echo "  goal missed: FLAC costs more than 1.2 times flac" >&2
  status=3
}
exit $status
