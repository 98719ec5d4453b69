#!/usr/bin/env bash
# Installs what is missing, builds the bench preset (optimised, native) and runs every
# benchmark in it. Extra arguments go to each benchmark, e.g. --benchmark_filter=Load.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake --preset bench
cmake --build --preset bench
for benchmark in $(find build/bench/tests/bench -maxdepth 1 -type f -executable | sort); do
  echo "== $(basename "$benchmark")"
  "$benchmark" "$@"
done
