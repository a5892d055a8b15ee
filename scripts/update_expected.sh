#!/bin/sh
# Writes the host program's expected output, one file per flow, into tests/host/expected/ from
# a fresh build of the dev preset (or from the program given: scripts/update_expected.sh
# PLUGHOST). For a deliberate change of what the program prints: the files' diff shows the
# change in review. A flow the program no longer runs loses its file.
set -eu
program=""
if [ $# -ge 1 ]; then
  program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
fi
cd "$(dirname "$0")/.."
expected=tests/host/expected
if [ -z "$program" ]; then
  scripts/setup.sh
  cmake --preset dev >/dev/null
  cmake --build --preset dev -j3 --target plughost
  program=build/dev/bin/plughost
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh tests/host/expect_flows.sh split "$program" "$work"
mkdir -p "$expected"
rm -f "$expected"/*.txt
cp "$work"/*.txt "$work/flows.order" "$expected"/
git status --short -- "$expected" 2>/dev/null || true
