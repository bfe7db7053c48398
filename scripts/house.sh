#!/usr/bin/env bash
# Draws the house from the #include lines of src/: each folder a room, each
# include of another folder's header an arrow, the program's code apart from
# its tests. Fails when a product folder includes test support, when two
# folders include each other, or when the arrows form any other circle.
#   scripts/house.sh        the arrows of the program's code, then its checks
set -euo pipefail
cd "$(dirname "$0")/.."

# Prints "from to" for every include of another folder of src/ in the files
# given; a file at the top of src/ is in the room "src".
arrows() {
  local file from to
  for file in "$@"; do
    from=$(dirname "${file#src/}")
    [[ $from == . ]] && from=src
    sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file" | while read -r header; do
      to=$(dirname "$header")
      [[ $to == . ]] && to=src
      if [[ $to != "$from" ]]; then echo "$from $to"; fi
    done
  done | sort -u
}

mapfile -t product < <(git ls-files 'src/*.h' 'src/*.cpp' | grep -v '_test\.cpp$' | grep -v '^src/testing/')
mapfile -t tests < <(git ls-files 'src/*_test.cpp' 'src/testing/*')

product_arrows=$(arrows "${product[@]}")
echo "The program's code (folder -> the folders it includes):"
awk '{to[$1] = to[$1] " " $2} END {for (f in to) print "  " f " ->" to[f]}' <<<"$product_arrows" | sort
echo "The tests and test support (folder -> the folders it includes):"
arrows "${tests[@]}" | awk '{to[$1] = to[$1] " " $2} END {for (f in to) print "  " f " ->" to[f]}' | sort

status=0
if grep -q ' testing$' <<<"$product_arrows"; then
  echo "a product folder includes test support:" >&2
  grep ' testing$' <<<"$product_arrows" >&2
  status=1
fi
while read -r from to; do
  if grep -qx "$to $from" <<<"$product_arrows"; then
    echo "$from and $to include each other" >&2
    status=1
  fi
done <<<"$product_arrows"
# tsort names the folders of any circle on standard error.
if ! circle=$(tsort <<<"$product_arrows" 2>&1 >/dev/null); then
  echo "$circle" >&2
  status=1
fi
if ((status == 0)); then
  echo "No product folder includes test support; the arrows form no circle."
fi
exit $status
