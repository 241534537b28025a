#!/usr/bin/env bash
# Installs what is missing, builds the release tree, starts the broker stand-in on
# loopback and runs the client against it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# ccache hashes paths relative to the checkout, so clones share one cache.
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVIK_BUILD_TESTS=OFF
cmake --build build/release -j"$(nproc)"

broker=build/release/tools/broker/dravik-broker
client=build/release/app/dravik
if [ -x "$broker" ]; then
  "$broker" --port 0 --ready-file build/release/broker.port &
  broker_pid=$!
  trap 'kill $broker_pid 2>/dev/null || true' EXIT
fi
if [ -x "$client" ]; then
  "$client" "$@"
elif [ -n "${broker_pid:-}" ]; then
  echo "The client's application shell is not built yet; the broker stand-in runs (Ctrl+C stops it)."
  wait "$broker_pid"
else
  echo "Built everything in build/release; the application shell is not built yet."
fi
