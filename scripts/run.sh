#!/usr/bin/env bash
# Installs what is missing, builds, and serves JSON-RPC on standard streams
# for the current directory.
set -euo pipefail
here=$(pwd)
top="$(cd "$(dirname "$0")/.." && pwd)"
(cd "$top" && bash scripts/setup.sh && cmake -S . -B build -G Ninja >&2 && cmake --build build >&2)
cd "$here"
# landrun, built beside pelko-remote, must be on the PATH for sandboxed commands.
export PATH="$top/build/bin:$PATH"
exec "$top/build/bin/pelko-remote" serve --cwd . "$@"
