#!/bin/sh
# Builds everything with the tests and runs them all: once in the debug build, once under
# the address and undefined-behaviour sanitizers (any report fails the run).
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
# Each test program also runs whole and shuffled; a fixed seed keeps a failure reproducible.
GTEST_RANDOM_SEED="${GTEST_RANDOM_SEED:-1214}"
export GTEST_RANDOM_SEED
echo "shuffle seed: $GTEST_RANDOM_SEED"
cmake --workflow --preset dev
cmake --workflow --preset asan
