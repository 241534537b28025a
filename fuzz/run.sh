#!/usr/bin/env bash
# Builds the formula fuzz target with clang in its own build directory and runs it.
#   fuzz/run.sh [seconds]          (default 60)
# FUZZ_BUILD_DIR overrides the build directory (default: <repo>/build-fuzz); findings
# (crash-*, leak-*, timeout-*) land in <build dir>/findings.
set -euo pipefail

seconds="${1:-60}"
here="$(cd "$(dirname "$0")" && pwd)"
build="${FUZZ_BUILD_DIR:-$here/../build-fuzz}"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target formula_fuzz -j "${FUZZ_JOBS:-3}"

mkdir -p "$build/findings" "$build/corpus"
cp -n "$here"/corpus/formula/* "$build/corpus/" 2>/dev/null || true
cd "$build/findings"
"$build/formula_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -len_control=20 -print_final_stats=1 "$build/corpus"
