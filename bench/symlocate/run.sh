#!/usr/bin/env bash
# Whole-program timings of symlocate against clangd, and the daemon's memory.
# Usage: bench/symlocate/run.sh [build dir]   (needs clangd and python3)
set -euo pipefail
build=$(realpath "${1:-build}")
exec python3 "$(dirname "$(realpath "$0")")/bench.py" "$build/bin/symlocate"
