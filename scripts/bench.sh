#!/bin/sh
# Builds the release preset and runs both benchmark programs at a lowered priority, writing
# their JSON into OUT (default build/release/bench) and printing the table (bench/fit.py).
# Extra arguments go to both programs (e.g. --benchmark_filter=...); a filter narrows the
# whole run, the cold pass included, and a program it matches nothing of is left out.
# Then, unless BENCH_COLD=0, the cold pass: each flow case the filter and BENCH_COLD_FILTER
# (default: every flow case) both match, once more in a process of its own, whose first run
# of the flow is a fresh process's first run of that size (OUT/cold/).
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh bench
out="${BENCH_OUT:-build/release/bench}"
cmake --preset release
nice cmake --build --preset release -j4
mkdir -p "$out"

# The filter the programs will apply: the last one given wins, as it does for them.
filter="."
for arg in "$@"; do
  case "$arg" in --benchmark_filter=*) filter="${arg#--benchmark_filter=}" ;; esac
done
# The case names of a program that a filter matches, one per line, as the program itself
# matches them.
cases() {
  "$1" --benchmark_list_tests "--benchmark_filter=$2" 2>/dev/null | sed 's|/manual_time$||'
}

results=""
for flow in config periph; do
  program="build/release/bin/bench_${flow}_flow"
  rm -f "$out/$flow.json"
  if [ -z "$(cases "$program" "$filter")" ]; then
    echo "bench_${flow}_flow: no case matches the filter; left out"
    continue
  fi
  nice -n 10 "$program" --benchmark_out="$out/$flow.json" --benchmark_out_format=json "$@"
  results="$results $out/$flow.json"
done

cold=""
if [ "${BENCH_COLD:-1}" != 0 ]; then
  rm -rf "$out/cold"
  mkdir -p "$out/cold"
  for flow in config periph; do
    program="build/release/bin/bench_${flow}_flow"
    cases "$program" "$filter" | grep "^$flow/flow/" >"$out/cold/wanted" || true
    if [ -n "${BENCH_COLD_FILTER:-}" ]; then
      cases "$program" "$BENCH_COLD_FILTER" | grep -F -x -f "$out/cold/wanted" >"$out/cold/both" || true
      mv "$out/cold/both" "$out/cold/wanted"
    fi
    while read -r name; do
      file="$out/cold/$(echo "$name" | tr / _).json"
      nice -n 10 "$program" "--benchmark_filter=^$name(/|\$)" --benchmark_min_time=0.01 \
        --benchmark_out="$file" --benchmark_out_format=json >/dev/null
      cold="$cold $file"
    done <"$out/cold/wanted"
  done
  rm -f "$out/cold/wanted"
fi
if [ -z "$results" ]; then
  echo "bench: no case of either program matches the filter '$filter'" >&2
  exit 1
fi
# shellcheck disable=SC2086
python3 bench/fit.py $results ${cold:+--cold $cold}
