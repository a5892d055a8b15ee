#!/bin/sh
# Builds the release preset and runs both benchmark programs at a lowered priority, writing
# their JSON into OUT (default build/release/bench) and printing the table (bench/fit.py).
# Extra arguments go to both programs (e.g. --benchmark_filter=...).
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
out="${BENCH_OUT:-build/release/bench}"
cmake --preset release
nice cmake --build --preset release -j4
mkdir -p "$out"
for flow in config periph; do
  nice -n 10 "build/release/bin/bench_${flow}_flow" --benchmark_out="$out/$flow.json" --benchmark_out_format=json "$@"
done
python3 bench/fit.py "$out/config.json" "$out/periph.json"
