#!/bin/sh
# Builds everything with the tests and runs them all under the address and
# undefined-behaviour sanitizers (any report fails the run). The plain debug build
# (`cmake --workflow --preset dev`) would add as much again and push a run on 2 cores past
# 30 minutes; the sanitizer build runs the same tests with its checks on top.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
# Each test program runs whole and shuffled; a fixed seed keeps a failure reproducible.
GTEST_RANDOM_SEED="${GTEST_RANDOM_SEED:-1214}"
export GTEST_RANDOM_SEED
echo "shuffle seed: $GTEST_RANDOM_SEED"
cmake --workflow --preset asan
