#!/usr/bin/env bash
# Prints which folder of the program's sources includes headers of which other folder, one
# "from -> to" a line, and exits non-zero when folders include each other in a loop, directly or
# through others. The tests are left out: a test may include whatever it tests.
set -euo pipefail
cd "$(dirname "$0")/.."

edges=$(
  find . \( -path ./build -o -path ./dist -o -path ./tests -o -path './.*' \) -prune -o \
    \( -name '*.cpp' -o -name '*.h' \) -print |
    while read -r file; do
      from=$(dirname "${file#./}")
      sed -n 's/^#include "\([^"]*\)\/[^"/]*"$/\1/p' "$file" | while read -r to; do
        if [ "$to" != "$from" ]; then
          echo "$from $to"
        fi
      done
    done | sort -u
)
awk '{ print $1 " -> " $2 }' <<<"$edges"
if ! tsort <<<"$edges" >/dev/null 2>&1; then
  echo "The folders above include each other in a loop:" >&2
  tsort <<<"$edges" 2>&1 >/dev/null | sed 's/^/  /' >&2
  exit 1
fi
