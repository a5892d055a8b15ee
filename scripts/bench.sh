#!/bin/sh
# Builds the release preset and runs both benchmark programs at a lowered priority, writing
# their JSON into OUT (default build/release/bench) and printing the table (bench/fit.py).
# Extra arguments go to both programs (e.g. --benchmark_filter=...).
# Then, unless BENCH_COLD=0, the cold pass: each flow case matching BENCH_COLD_FILTER (default
# every flow case) once more in a process of its own, whose untimed first run is a fresh
# process's first run of that size (OUT/cold/).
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
cold=""
if [ "${BENCH_COLD:-1}" != 0 ]; then
  mkdir -p "$out/cold"
  for flow in config periph; do
    program="build/release/bin/bench_${flow}_flow"
    for name in $("$program" --benchmark_list_tests "--benchmark_filter=${BENCH_COLD_FILTER:-^$flow/flow/}" |
                  sed 's|/manual_time$||'); do
      file="$out/cold/$(echo "$name" | tr / _).json"
      nice -n 10 "$program" "--benchmark_filter=^$name(/|\$)" --benchmark_min_time=0.01 \
        --benchmark_out="$file" --benchmark_out_format=json >/dev/null
      cold="$cold $file"
    done
  done
fi
# shellcheck disable=SC2086
python3 bench/fit.py "$out/config.json" "$out/periph.json" ${cold:+--cold $cold}
