#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# PELKO_FUZZ_SECONDS sets the time per target (default 60 for the request
# decoder, a quarter of that for the others).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DPELKO_FUZZ=ON -DPELKO_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target fuzz_all
main=${PELKO_FUZZ_SECONDS:-60}
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  seconds=$((main / 4))
  [ "$name" = fuzz_rpc_request ] && seconds=$main
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds=fuzz/seeds/${name#fuzz_}
  [ -d "$seeds" ] || seeds=
  echo "fuzz: $name for ${seconds}s" >&2
  "$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    "$corpus" $seeds 2>"$build/$name.log" || { tail -50 "$build/$name.log"; exit 1; }
done
