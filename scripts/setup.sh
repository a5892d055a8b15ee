#!/bin/sh
# Installs the Debian packages the build needs, when any is missing. `scripts/setup.sh fuzz`
# adds clang and its libFuzzer, which only the fuzz preset needs.
set -eu
packages="g++ cmake ninja-build binutils libboost-dev libboost-regex-dev libboost-serialization-dev libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev"
if [ "${1:-}" = fuzz ]; then packages="$packages clang-14 libfuzzer-14-dev"; fi
missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
if [ -n "$missing" ]; then
  echo "installing:$missing"
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup: installing packages needs root or sudo; run as root, or install sudo, or install:$missing" >&2
      exit 1
    fi
    sudo_cmd="sudo"
  fi
  $sudo_cmd apt-get update
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends $missing
fi
