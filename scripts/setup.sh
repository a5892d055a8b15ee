#!/bin/sh
# Installs the Debian packages the build needs, when any is missing. Extra sets by name:
# `fuzz` adds clang, its libFuzzer and its sanitizer runtimes (only the fuzz preset needs
# them), `bench` the Python that prints the benchmark table. A caller names at once every
# set it will need, so that a machine that cannot install learns the whole list up front.
set -eu
packages="g++ cmake ninja-build binutils libboost-dev libboost-regex-dev libboost-serialization-dev libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev"
for set in "$@"; do
  case "$set" in
    # clang-14 only recommends libclang-rt-14-dev, which holds the address and
    # undefined-behaviour runtimes the fuzz targets link.
    fuzz) packages="$packages clang-14 libfuzzer-14-dev libclang-rt-14-dev" ;;
    bench) packages="$packages python3" ;;
    *) echo "setup: unknown package set '$set' (known: fuzz, bench)" >&2; exit 2 ;;
  esac
done
missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -n "$missing" ] || exit 0
sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup: missing packages:$missing" >&2
    echo "setup: installing them needs root or sudo; run as root, or have them installed (apt-get install$missing)" >&2
    exit 1
  fi
  sudo_cmd="sudo"
fi
echo "installing:$missing"
$sudo_cmd apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends $missing
