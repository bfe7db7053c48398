#!/usr/bin/env bash
# Makes the Debian package from a build directory with cpack and checks what
# it holds: its fields (dpkg-deb --info), its files, their modes and owners
# (dpkg-deb --contents), and that the programs it installs run: quavrix
# writes a song file and quavrix-play reads it.
#   scripts/check-package.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2

for tool in cpack dpkg-deb dpkg-shlibdeps file dpkg readelf; do
  command -v "$tool" >/dev/null || {
    echo "the package test needs $tool (scripts/install-deps.sh test installs it)" >&2
    exit 1
  }
done

work=$(mktemp -d "$build/package-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  echo "FAILED: cpack -G DEB" >&2
  exit 1
}
arch=$(dpkg --print-architecture)
deb=$work/out/quavrix_${version}_$arch.deb
[[ -f $deb ]] || {
  ls "$work/out" >&2
  echo "FAILED: no package named $(basename "$deb")" >&2
  exit 1
}

# --- Fields. ---
field() { dpkg-deb --field "$deb" "$1"; }
expect_field() {
  local actual
  actual=$(field "$1")
  [[ $actual == $2 ]] || fail "field $1 is '$actual', expected '$2'"
}
expect_field Package quavrix
expect_field Version "$version"
expect_field Architecture "$arch"
expect_field Section games
expect_field Priority optional
expect_field Maintainer '?*<?*@?*>'
expect_field Installed-Size '[1-9]*'
# Linked with their C++ runtime, the programs need the C library, and the
# player ALSA's library and libsndfile; quavrix itself needs the C library
# alone (below).
depends=$(field Depends)
awk -v RS=', ' '{sub(/\n$/, "")} !/^(libc6|libasound2|libsndfile1) \(>= [0-9][^)]*\)$/ {bad = 1} END {exit bad}' \
  <<<"$depends" || fail "field Depends is '$depends', expected libc6 and at most libasound2 and libsndfile1"
[[ $depends == *'libsndfile1 (>= '* ]] || fail "field Depends '$depends' lacks libsndfile1"
[[ $depends == *'libc6 (>= '* ]] || fail "field Depends '$depends' lacks libc6"
description=$(field Description)
[[ $(head -1 <<<"$description") == "compose a random song file for the game ZZT" ]] ||
  fail "the description's first line is '$(head -1 <<<"$description")'"
[[ $(wc -l <<<"$description") -ge 2 ]] || fail "the description has no long text"
awk 'length > 79 {exit 1}' <<<"$description" || fail "a line of the description is longer than 79"
dpkg-deb --info "$deb" >"$work/info" || fail "dpkg-deb --info"

# --- Files: exactly these, with these modes and owners. ---
dpkg-deb --contents "$deb" | awk '{print $1, $2, $NF}' | sort -k3 >"$work/contents"
cat >"$work/expected" <<'EOF'
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/quavrix
-rwxr-xr-x root/root ./usr/bin/quavrix-play
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/quavrix-play.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/quavrix.1.gz
EOF
diff -u "$work/expected" "$work/contents" || fail "the package's files differ (expected, actual)"

# --- What it installs works. ---
dpkg-deb --extract "$deb" "$work/root"
program=$work/root/usr/bin/quavrix
file "$program" | grep -q 'stripped$' && ! file "$program" | grep -q 'not stripped' ||
  fail "the program is not stripped: $(file -b "$program")"
gzip -dc "$work/root/usr/share/man/man1/quavrix.1.gz" | cmp -s - "$(dirname "$0")/../doc/quavrix.1" ||
  fail "the manual page is not doc/quavrix.1"
mkdir "$work/run"
(cd "$work/run" && printf 'song\r' | "$program" >stdout) || fail "the packaged program's exit status"
grep -q '^Done\.' "$work/run/stdout" || fail "the packaged program did not end with Done."
[[ $(wc -l <"$work/run/SONG.ZZM" 2>/dev/null) == 62 ]] || fail "the packaged program wrote no 62-line SONG.ZZM"
# The C library and its loader, which the C++ runtime's exception code
# names, and nothing else.
needed=$(readelf -d "$program" | awk '/\(NEEDED\)/ {print $NF}' | tr -d '[]' | sort | tr '\n' ' ')
[[ $needed == "ld-linux"*".so."[0-9]" libc.so.6 " || $needed == "libc.so.6 " ]] ||
  fail "quavrix needs more than the C library: $needed"

player=$work/root/usr/bin/quavrix-play
file "$player" | grep -q 'stripped$' && ! file "$player" | grep -q 'not stripped' ||
  fail "the player is not stripped: $(file -b "$player")"
gzip -dc "$work/root/usr/share/man/man1/quavrix-play.1.gz" |
  cmp -s - "$(dirname "$0")/../doc/quavrix-play.1" || fail "the player's manual page is not doc/quavrix-play.1"
[[ $("$player" --version) == "quavrix-play $version" ]] || fail "the packaged player's --version"
"$player" --events "$work/run/SONG.ZZM" >"$work/run/events" || fail "the packaged player's exit status"
[[ $(grep -c '^song [1-5]: ' "$work/run/events") == 5 ]] || fail "the packaged player read no five songs"

if ((failures)); then
  cat "$work/info" >&2
  exit 1
fi
echo "$(basename "$deb"): fields, files and program as expected"
