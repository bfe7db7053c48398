#!/usr/bin/env bash
# Makes sure the Debian packages that a kind of work needs are installed.
#   scripts/install-deps.sh build|package|test|bench|fuzz|format ...
# As root it installs what is missing with apt-get; otherwise it names the
# missing packages and exits with status 1. On a system without dpkg it only
# lists what it would want and carries on.
#
# Every list of what the project needs lives here; a test that starts a new
# tool adds that tool's package to the test list.
set -euo pipefail

# Compiling and linking the programs (quavrix-play links ALSA and libsndfile,
# found with pkg-config).
build=(g++ make cmake pkg-config libasound2-dev libsndfile1-dev)
# cpack's Debian package: dpkg-shlibdeps (dpkg-dev) finds the dependencies,
# with file telling programs from other files and readelf (binutils) listing
# the libraries a program needs.
package=("${build[@]}" dpkg-dev file binutils)
# What the tests run besides the compiler: GoogleTest and Google Benchmark,
# tmux (a real terminal emulator), GNU screen (one without an alternate
# screen), faketime (a pinned clock), prlimit (util-linux), pkill (procps),
# stty and sleep (coreutils), the package, and a sound server that needs no
# sound card: PulseAudio with its null sink, pactl (pulseaudio-utils),
# reached through ALSA's pulse plugin (libasound2-plugins); the terminfo
# entries of the common terminals (ncurses-base, ncurses-term,
# kitty-terminfo) read with infocmp
# (ncurses-bin), and st (stterm), mlterm and a real xterm under an X server
# of the tests' own (xvfb), typed at with X key events (xdotool).
test=("${package[@]}" libgtest-dev libgmock-dev libbenchmark-dev tmux screen faketime util-linux
  procps coreutils pulseaudio pulseaudio-utils libasound2-plugins ncurses-base ncurses-term
  kitty-terminfo ncurses-bin stterm mlterm xterm xvfb xdotool)
# bench/whole_run.sh: the C yardsticks, timing, peak memory, instruction counts.
bench=("${build[@]}" gcc hyperfine time jq faketime tmux valgrind)
# bench/live_play.sh: playing to a PulseAudio null sink through ALSA's plugin, beside aplay.
bench+=(pulseaudio pulseaudio-utils libasound2-plugins alsa-utils)
# bench/render_formats.sh: the reference FLAC encoder beside the player's, sox
# to compare the samples, bc for the figures.
bench+=(flac sox bc)
# scripts/fuzz.sh: clang with libFuzzer and the sanitizer runtimes.
fuzz=(clang-14 libclang-rt-14-dev make cmake)
# The formatting check of .ci/run.
format=(clang-format-14 git)

wanted=()
for kind in "$@"; do
  case $kind in
    build | package | test | bench | fuzz | format) ;;
    *)
      echo "install-deps.sh: unknown kind '$kind' (build, package, test, bench, fuzz or format)" >&2
      exit 2
      ;;
  esac
  declare -n list=$kind
  wanted+=("${list[@]}")
done

if ! command -v dpkg-query >/dev/null; then
  echo "install-deps.sh: not a Debian system; make sure these are installed: ${wanted[*]}" >&2
  exit 0
fi

missing=()
for package in "${wanted[@]}"; do
  [[ " ${missing[*]} " == *" $package "* ]] && continue
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ $status == installed ]] || missing+=("$package")
done
((${#missing[@]})) || exit 0

if [[ $(id -u) != 0 ]]; then
  echo "Needed and not installed: ${missing[*]}" >&2
  echo "Install them as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing ${missing[*]}" >&2
# Another apt-get may hold the lock for a while: wait for it.
apt=(apt-get -qq -o DPkg::Lock::Timeout=600)
export DEBIAN_FRONTEND=noninteractive
"${apt[@]}" update >/dev/null
"${apt[@]}" install -y --no-install-recommends "${missing[@]}" >/dev/null
