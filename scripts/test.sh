#!/bin/sh
# Builds everything with the tests and runs them all under the address and
# undefined-behaviour sanitizers (any report fails the run), each test case in a process of
# its own and each test program once whole and shuffled, then builds the fuzz targets
# and runs each briefly on its seed corpus (any finding fails the run), so that a fuzz build
# that no longer compiles shows here. The plain debug build (`cmake --workflow --preset dev`)
# is left out: it would add about as much again as the sanitizer suite, more than a run on
# 2 cores may take, and the sanitizer build runs the same tests with its checks on top.
set -eu
cd "$(dirname "$0")/.."
# Everything the run needs, the fuzz stage's compiler included, checked before the long
# sanitizer stage, so that a machine that cannot install stops here naming all of it.
scripts/setup.sh fuzz
# The whole shuffled runs take a fixed seed, so that a failure is reproducible.
GTEST_RANDOM_SEED="${GTEST_RANDOM_SEED:-1214}"
export GTEST_RANDOM_SEED
echo "shuffle seed: $GTEST_RANDOM_SEED"
cmake --workflow --preset asan
scripts/fuzz.sh 10
