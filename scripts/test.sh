#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# PELKO_BUILD_DIR and PELKO_CMAKE_ARGS select another build (CI uses them for
# the sanitizer build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${PELKO_BUILD_DIR:-build}
# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja ${PELKO_CMAKE_ARGS:-}
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
