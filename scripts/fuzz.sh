#!/bin/sh
# Builds the fuzz targets (clang's libFuzzer, address and undefined-behaviour sanitizers)
# and runs each for the given seconds (default 60) on a fresh copy of its seed corpus
# fuzz/corpus/<target>/, up to FUZZ_JOBS (default 4) at once and at low priority. Each run
# leaves its log, its grown corpus and any finding in build/fuzz/runs/<target>/; the script
# prints a line per target and fails when any target found something.
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-60}"
jobs="${FUZZ_JOBS:-4}"
scripts/setup.sh fuzz
cmake --preset fuzz
cmake --build --preset fuzz -j4

run_target() {
  name="$1"
  dir="build/fuzz/runs/$name"
  rm -rf "$dir"
  mkdir -p "$dir/corpus"
  cp fuzz/corpus/"$name"/* "$dir/corpus/"
  status=0
  nice -n 10 "build/fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$dir/" "$dir/corpus" >"$dir/log" 2>&1 || status=$?
  echo "$status" >"$dir/status"
}

report() {
  name="$1"
  dir="build/fuzz/runs/$name"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$dir/log" | tail -n 1)
  findings=$(find "$dir" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' \
    -o -name 'timeout-*' \) | sort | tr '\n' ' ')
  # An input that once took over ten seconds: kept to replay, not a finding (a busy machine
  # stalls every target at once).
  slow=$(find "$dir" -maxdepth 1 -type f -name 'slow-unit-*' | wc -l)
  echo "$name: ${runs:-?} runs, ${coverage:-no coverage line}, exit $(cat "$dir/status"), slow units: $slow," \
    "findings: ${findings:-none}"
  [ "$(cat "$dir/status")" = 0 ] && [ -z "$findings" ]
}

targets=$(ls fuzz/corpus)
running=0
for name in $targets; do
  run_target "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
done
wait

failed=0
for name in $targets; do
  report "$name" || failed=1
done
exit "$failed"
