#!/usr/bin/env bash
# Measures what playing live costs: quavrix-play plays the songs of a
# quavrix run (--moment) for 10 s to the null sink of a PulseAudio server of
# its own, through ALSA's pulse plugin, in tmux at 80 by 25 with its display
# on, and bench/cpu_share.c takes the CPU time of the whole run from wait4's
# resource usage (getrusage of the child). The same again with standard
# output redirected (no display), and, side by side in the same run, aplay
# playing the same songs as a WAV file with a 50 ms buffer in two 25 ms
# periods: the yardstick the player is to stay within.
#
#   bench/live_play.sh                Release build in build-bench/
#   SECONDS_PLAYED=30 bench/live_play.sh   longer runs (default 10)
#   RUNS=5 bench/live_play.sh         more runs of each (default 3; the
#                                     figures are their medians)
#   BUILD_DIR=dir bench/live_play.sh  another build directory
# Exit status: 0 when the goal is met (the player with its display takes no
# more CPU than aplay), 3 when it is missed, 1 on error.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/player_build.sh

seconds=${SECONDS_PLAYED:-10}
runs=${RUNS:-3}
build_player cpu_share
aplay=$(command -v aplay) || { echo "live_play.sh: FAILED: aplay is missing" >&2; exit 1; }

work=$(mktemp -d)
socket=quavrix-bench-live-$$
server=
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  if [[ -n $server ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "live_play.sh: FAILED: $*" >&2
  exit 1
}

# --- The sound server: a null sink, no user configuration. ---
mkdir -p "$work/runtime" "$work/config"
cat >"$work/server.pa" <<PA
load-module module-null-sink sink_name=quavrix_bench rate=48000
set-default-sink quavrix_bench
load-module module-native-protocol-unix auth-anonymous=1 socket=$work/native
PA
cat >"$work/asound.conf" <<ALSA
pcm.!default { type pulse server "unix:$work/native" }
ctl.!default { type pulse server "unix:$work/native" }
ALSA
client=(env "ALSA_CONFIG_PATH=$work/asound.conf" "PULSE_SERVER=unix:$work/native"
  "PULSE_COOKIE=$work/client-cookie" "XDG_RUNTIME_DIR=$work/runtime" "HOME=$work")
# As root the server only warns that it is not meant to run so.
env -i "HOME=$work" "XDG_RUNTIME_DIR=$work/runtime" "PULSE_RUNTIME_PATH=$work/runtime" \
  "XDG_CONFIG_HOME=$work/config" "PULSE_STATE_PATH=$work/config" PATH=/usr/bin:/bin \
  pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 \
  "--log-target=file:$work/server.log" -F "$work/server.pa" </dev/null >/dev/null 2>&1 &
server=$!
for ((i = 0; i < 200; i++)); do
  "${client[@]}" pactl info 2>/dev/null | grep -q 'Default Sink: quavrix_bench' && break
  sleep 0.05
done
"${client[@]}" pactl info 2>/dev/null | grep -q 'Default Sink: quavrix_bench' ||
  fail "pulseaudio did not answer: $(cat "$work/server.log")"

"$player" --moment 12:00:00.00 -o "$work/song.wav" || fail "no WAV file to play with aplay"

tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
# Prints the result line of one run of COMMAND: "user_ms system_ms wall_ms
# percent".
measure() {
  local name=$1 command=$2
  rm -f "$work/$name"
  tmux_ kill-server 2>/dev/null || true
  tmux_ new-session -d -x 80 -y 25 -s bench \
    "cd '$work' && $(printf '%q ' "${client[@]}") '$cpu_share' $seconds '$work/$name' $command 2>'$work/$name.error'"
  for ((i = 0; i < (seconds + 20) * 20; i++)); do
    [[ -s $work/$name ]] && break
    sleep 0.05
  done
  [[ -s $work/$name ]] || fail "no result from the $name run: $(cat "$work/$name.error" 2>/dev/null)"
  cat "$work/$name"
}
# The machine's load moves the figures by half from run to run: the runs of
# the two kinds alternate, and each figure is the median of its kind.
for ((run = 0; run < runs; run++)); do
  measure display "'$player' --moment 12:00:00.00" >>"$work/display.all"
  measure quiet "'$player' --moment 12:00:00.00 >/dev/null" >>"$work/quiet.all"
  measure aplay "'$aplay' -q --buffer-time=50000 --period-time=25000 '$work/song.wav'" \
    >>"$work/aplay.all"
done
# Prints the medians of the columns of FILE.
medians() {
  for column in 1 2 3 4; do
    cut -d' ' -f"$column" "$1" | sort -g | awk '{v[NR] = $1} END {printf "%s ", v[int((NR + 1) / 2)]}'
  done
  echo
}
read -r d_user d_system d_wall d_percent < <(medians "$work/display.all")
read -r n_user n_system n_wall n_percent < <(medians "$work/quiet.all")
read -r a_user a_system a_wall a_percent < <(medians "$work/aplay.all")
met=$(awk -v p="$d_percent" -v g="$a_percent" 'BEGIN {print (p <= g) ? 1 : 0}')
row() { printf '%-30s %12s %12s %12s %10s\n' "$@"; }
echo "quavrix-play --moment 12:00:00.00 playing to a PulseAudio null sink for $seconds s," \
  "medians of $runs runs:"
row "" "user (ms)" "system (ms)" "wall (ms)" "of a core"
row "with the display (tmux 80x25)" "$d_user" "$d_system" "$d_wall" "$d_percent %"
row "standard output redirected" "$n_user" "$n_system" "$n_wall" "$n_percent %"
row "aplay, 50 ms in 25 ms periods" "$a_user" "$a_system" "$a_wall" "$a_percent %"
echo "each run, with the display: $(cut -d' ' -f4 "$work/display.all" | tr '\n' ' ')(%)"
echo "each run, redirected: $(cut -d' ' -f4 "$work/quiet.all" | tr '\n' ' ')(%)"
echo "each run, aplay: $(cut -d' ' -f4 "$work/aplay.all" | tr '\n' ' ')(%)"
ratio=$(awk -v p="$d_percent" -v a="$a_percent" 'BEGIN {if (a > 0) printf "%.2f", p / a; else print "-"}')
if ((met)); then
  echo "goal: no more CPU than aplay with the display: met ($ratio times aplay's)"
else
  echo "goal: no more CPU than aplay with the display: MISSED ($ratio times aplay's)"
  exit 3
fi
