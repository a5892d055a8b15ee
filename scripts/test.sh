#!/bin/sh
# Builds everything with the tests and runs them all.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --workflow --preset dev
