#!/bin/sh
# Builds everything and runs the main job: the host program loads the three plug-ins and
# runs the configuration and periphery flows on its built-in samples.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --workflow --preset release
exec build/release/bin/plughost "$@"
