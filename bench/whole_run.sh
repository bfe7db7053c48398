#!/usr/bin/env bash
# Measures a whole run of quavrix against a minimal C program that does the
# same redirected run (bench/reference_run.c), side by side:
#   - wall time of `printf 'song\r' | PROG > out` (hyperfine; bench/pipe_run.c
#     sets up the pipe and the file without a shell),
#   - peak memory (VmHWM of the program's own image, and wait4's maxrss as
#     /usr/bin/time -f %M reports it),
#   - the user-space instructions of one run, the dynamic loader's share
#     among them (valgrind --tool=callgrind): unlike wall time, they do not
#     drift with the machine's load,
#   - the bytes sent to the terminal when one character is typed at the end of
#     the reply (quavrix in tmux at 80 by 25, its output read with pipe-pane).
# First it checks that both programs give byte-identical standard output and
# song files with the clock pinned at several times of day, and stops if not.
#
#   bench/whole_run.sh                 Release build in build-bench/
#   RUNS=500 bench/whole_run.sh        more timed runs (default 200)
#   CMAKE_ARGS='-DX=Y' bench/whole_run.sh   extra configure options
#   BUILD_DIR=dir bench/whole_run.sh   another build directory
# Exit status: 0 when every goal is met, 3 when a goal is missed, 1 on error.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# Goals.
rss_goal_kib=1536
bytes_goal=16

scripts/install-deps.sh bench

build=${BUILD_DIR:-build-bench}
runs=${RUNS:-200}
# shellcheck disable=SC2086
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQUAVRIX_BENCHMARKS=OFF \
  ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)" --target quavrix >/dev/null
gcc -O2 -o "$build/reference_run" bench/reference_run.c
gcc -O2 -o "$build/peak_memory" bench/peak_memory.c
# Linked statically when the C library allows it: the launcher's own start-up
# is then as small as it gets, the same for both programs.
gcc -O2 -static -o "$build/pipe_run" bench/pipe_run.c 2>/dev/null ||
  gcc -O2 -o "$build/pipe_run" bench/pipe_run.c
quavrix=$root/$build/quavrix
reference=$root/$build/reference_run
peak_memory=$root/$build/peak_memory
pipe_run=$root/$build/pipe_run

work=$(mktemp -d)
socket=quavrix-bench-$$
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "whole_run.sh: FAILED: $*" >&2
  exit 1
}

# --- The two programs must do the same run. ---
for time in '00:00:00.00' '00:00:00.01' '00:00:49.07' '12:00:00.00' '12:00:00.03' '18:12:16.00' \
  '23:59:59.99'; do
  for name in quavrix reference; do
    mkdir -p "$work/same/$name"
    (cd "$work/same/$name" && rm -f SONG.ZZM &&
      printf 'song\r' | TZ=UTC faketime -f "2026-12-22 $time" "${!name}" >stdout) ||
      fail "$name did not end normally at $time"
  done
  cmp "$work/same/quavrix/stdout" "$work/same/reference/stdout" ||
    fail "standard output differs at $time"
  cmp "$work/same/quavrix/SONG.ZZM" "$work/same/reference/SONG.ZZM" ||
    fail "SONG.ZZM differs at $time"
  if [[ $time == 00:00:00.00 ]]; then
    size=$(stat -c %s "$work/same/quavrix/SONG.ZZM")
    [[ $size == 1151 ]] || fail "the song file at midnight has $size bytes, not 1151"
  fi
done
echo "Same standard output and SONG.ZZM from both programs at 7 pinned times."

# --- Wall time. ---
# pipe_run does what the shell line does (printf 'song\r' | PROG > out), with
# no shell start-up in the figures. This machine's speed drifts by a third
# within a minute, so the runs are taken in rounds of 20 per program, the
# order of the two alternating from round to round, and the figures come from
# all rounds together.
rounds=$(((runs + 19) / 20))
mkdir -p "$work/time"
for ((round = 0; round < rounds; round++)); do
  commands=(-n reference "'$pipe_run' song '$reference'" -n quavrix "'$pipe_run' song '$quavrix'")
  ((round % 2)) && commands=("${commands[@]:3:3}" "${commands[@]:0:3}")
  (cd "$work/time" && hyperfine -N --style basic --warmup 5 --runs 20 \
    --export-json "$work/time-$round.json" "${commands[@]}") >"$work/hyperfine.txt" 2>&1 ||
    fail "hyperfine: $(cat "$work/hyperfine.txt")"
done
jq -s '[.[].results[]] | group_by(.command) | map({
    key: .[0].command,
    value: {times: ([.[].times[]] | sort), user: ([.[].user] | add / length),
            system: ([.[].system] | add / length)}}) | from_entries' \
  "$work"/time-*.json >"$work/time.json"
# Prints FIELD (mean, stddev, median, user, system) of a command's runs in ms.
timing() {
  jq -r --arg n "$1" --arg f "$2" '.[$n] | .times as $t | ($t | length) as $k |
      ($t | add / $k) as $mean |
      {mean: $mean, median: (($t[($k - 1) / 2 | floor] + $t[$k / 2 | floor]) / 2),
       stddev: (($t | map(. - $mean | . * .) | add) / ($k - 1) | sqrt),
       user: .user, system: .system}[$f] * 1000' "$work/time.json"
}

# --- Peak memory. ---
memory_runs=20
mkdir -p "$work/memory"
for name in quavrix reference; do
  : >"$work/memory/$name.peak"
  : >"$work/memory/$name.time"
  for ((i = 0; i < memory_runs; i++)); do
    (cd "$work/memory" && printf 'song\r' | "$peak_memory" "${!name}" >out 2>>"$name.peak") ||
      fail "$name under peak_memory"
    (cd "$work/memory" &&
      printf 'song\r' | /usr/bin/time -a -o "$name.time" -f %M "${!name}" >out) ||
      fail "$name under /usr/bin/time"
  done
done
# Prints the largest and the median value of FIELD (VmHWM, Pss, ...) in KiB.
field_stats() {
  sed -n "s/.*$2=\\([0-9]*\\).*/\\1/p" "$work/memory/$1.peak" | sort -n |
    awk '{v[NR] = $1} END {printf "%d %d\n", v[NR], v[int((NR + 1) / 2)]}'
}
time_stats() {
  sort -n "$work/memory/$1.time" |
    awk '{v[NR] = $1} END {printf "%d %d\n", v[NR], v[int((NR + 1) / 2)]}'
}

# --- Instructions. ---
# One run of each under callgrind, in a directory that holds what the timed
# runs see (the song file already there), counting every user-space
# instruction from the dynamic loader's first to the exit.
mkdir -p "$work/instructions"
for name in quavrix reference; do
  (cd "$work/instructions" && printf 'song\r' | "${!name}" >out &&
    printf 'song\r' | valgrind --tool=callgrind --callgrind-out-file="$work/$name.callgrind" \
      "${!name}" >out 2>"$work/$name.valgrind") || fail "$name under callgrind"
done
# Prints the instructions of a run: in all, in the program itself, in the C
# library and in the dynamic loader (the self cost of each object, read from
# the callgrind file).
instructions() {
  awk '
    function object_name(field,    id, rest) {
      if (!match(field, /^\([0-9]+\)/)) return field
      id = substr(field, RSTART, RLENGTH)
      rest = substr(field, RLENGTH + 2)
      if (rest != "") names[id] = rest
      return names[id]
    }
    /^summary:/ { total = $2 }
    /^ob=/ { object = object_name(substr($0, 4)); next }
    /^cob=/ { object_name(substr($0, 5)); next }
    /^calls=/ { inclusive = 1; next }
    /^[0-9+*-]/ {
      # The line after calls= holds the cost of the call, not its own.
      if (inclusive) { inclusive = 0; next }
      if (object == program) own += $2
      else if (object ~ /\/libc\.so/) libc += $2
      else if (object ~ /\/ld-linux/) loader += $2
    }
    END { print total, own, libc, loader }' program="$2" "$work/$1.callgrind"
}

# --- Bytes to the terminal per typed character. ---
# quavrix runs in tmux at 80 by 25. For each character the pane's output is
# piped to a file from just before the key is sent until the output has been
# idle for a while; the file then holds exactly the echo of that key.
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
pane_text() { tmux_ capture-pane -p -t bench; }
mkdir -p "$work/tty"
tmux_ new-session -d -s bench -x 80 -y 25 "cd '$work/tty' && exec '$quavrix'"
for ((i = 0; i < 100; i++)); do
  pane_text | grep -q 'What filename?' && break
  sleep 0.05
done
pane_text | grep -q 'What filename?' || fail "quavrix in tmux did not ask the question"
# Waits until FILE has been non-empty and unchanged for 0.3 s (5 s at most).
wait_idle() {
  local last=-1 same=0 size i
  for ((i = 0; i < 100; i++)); do
    size=$(stat -c %s "$1" 2>/dev/null || echo 0)
    if [[ $size == "$last" && $size != 0 ]]; then
      ((++same >= 6)) && return 0
    else
      same=0
    fi
    last=$size
    sleep 0.05
  done
  return 1
}
typed=songname
counts=()
for ((k = 0; k < ${#typed}; k++)); do
  key=${typed:k:1}
  log=$work/tty/key$k
  : >"$log"
  sleep 0.3
  tmux_ pipe-pane -t bench "cat >> '$log'"
  tmux_ send-keys -t bench -l "$key"
  wait_idle "$log" || fail "no echo in the terminal for the key '$key'"
  tmux_ pipe-pane -t bench
  sleep 0.1
  counts+=("$(stat -c %s "$log")")
done
pane_text | grep -q "^$typed" || fail "the reply line does not show '$typed'"
echo "Echo of the last key typed ('${typed: -1}'):"
od -An -c "$work/tty/key$((${#typed} - 1))"
max_bytes=$(printf '%s\n' "${counts[@]}" | sort -n | tail -1)

# --- The table. ---
# The verdict on time compares medians, which a few slow outliers do not move.
q_median=$(timing quavrix median)
r_median=$(timing reference median)
read -r q_hwm q_hwm_med < <(field_stats quavrix VmHWM)
read -r r_hwm r_hwm_med < <(field_stats reference VmHWM)
read -r _ q_pss < <(field_stats quavrix Pss)
read -r _ r_pss < <(field_stats reference Pss)
read -r _ q_anon < <(field_stats quavrix Anonymous)
read -r _ r_anon < <(field_stats reference Anonymous)
read -r q_instr q_own q_libc q_loader < <(instructions quavrix "$quavrix")
read -r r_instr r_own r_libc r_loader < <(instructions reference "$reference")
read -r q_time q_time_med < <(time_stats quavrix)
read -r r_time r_time_med < <(time_stats reference)
verdict() { if (($1)); then echo met; else echo MISSED; fi; }
ratio=$(awk -v q="$q_median" -v r="$r_median" 'BEGIN {printf "%.3f", q / r}')
instr_ratio=$(awk -v q="$q_instr" -v r="$r_instr" 'BEGIN {printf "%.3f", q / r}')
time_met=$(awk -v q="$q_median" -v r="$r_median" 'BEGIN {print (q <= r) ? 1 : 0}')
# The verdict on memory takes the median VmHWM: the figure moves by some
# 100 KiB from run to run with where the shared libraries land.
rss_met=$((q_hwm_med <= rss_goal_kib))
bytes_met=$((max_bytes <= bytes_goal))
row() { printf '%-38s %17s %17s   %s\n' "$@"; }
# Prints a command's FIELD in ms; the mean with its standard deviation.
time_cell() {
  if [[ $2 == mean ]]; then
    printf '%.3f +- %.3f' "$(timing "$1" mean)" "$(timing "$1" stddev)"
  else
    printf '%.3f' "$(timing "$1" "$2")"
  fi
}
time_row() {
  row "$1" "$(time_cell quavrix "$2")" "$(time_cell reference "$2")" "${3:-}"
}

echo
printf '%s\n' "Whole redirected run, printf 'song\\r' | PROG > out:" \
  "$((rounds * 20)) timed runs each in $rounds alternating rounds, $memory_runs runs each for memory"
row "" quavrix "reference C" goal
time_row "wall time, mean +- sd (ms)" mean
time_row "wall time, median (ms)" median \
  "no slower: median $ratio of the reference's, $(verdict "$time_met")"
time_row "user CPU, mean (ms)" user
time_row "system CPU, mean (ms)" system
row "peak RSS VmHWM, median/max (KiB)" "$q_hwm_med/$q_hwm" "$r_hwm_med/$r_hwm" \
  "median <= $rss_goal_kib KiB: $(verdict "$rss_met")"
row "instructions, user space" "$q_instr" "$r_instr" "$instr_ratio of the reference's"
row "  in the program itself" "$q_own" "$r_own"
row "  in the C library" "$q_libc" "$r_libc"
row "  in the dynamic loader" "$q_loader" "$r_loader"
row "/usr/bin/time %M, median/max (KiB)" "$q_time_med/$q_time" "$r_time_med/$r_time"
row "at exit, median: Pss / anonymous (KiB)" "$q_pss / $q_anon" "$r_pss / $r_anon"
row "terminal bytes per typed key, max" "$max_bytes" "" "<= $bytes_goal: $(verdict "$bytes_met")"
row "  (keys 1 to ${#typed} of '$typed')" "${counts[*]}" ""

((time_met && rss_met && bytes_met)) || exit 3
