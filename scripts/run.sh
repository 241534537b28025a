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
ready=build/release/broker.port
if [ -x "$broker" ]; then
  rm -f "$ready"
  "$broker" --port 0 --tick-ms 1000 --ready-file "$ready" &
  broker_pid=$!
  trap 'kill $broker_pid 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    [ -s "$ready" ] && break
    sleep 0.1
  done
fi
if [ -x "$client" ]; then
  # "server.ini" beside the client points it at the stand-in (and skips the host look-up).
  api=$(sed -n 's/^api=//p' "$ready" 2>/dev/null || true)
  if [ -n "$api" ]; then
    case "$api" in http*) ;; *) api="http://127.0.0.1:$api" ;; esac
    # The site's pages (deposit, withdrawal, VIP) are the stand-in's too.
    printf '[server]\naddr=%s\nkline_addr=%s\nroot_url=%s\ndeposit=%s\nwithdraw=%s\nvip_url=%s\n' "$api" "$api" "$api" \
      "$api/tovrapcstatic/deposit.html?rechargeSource=" "$api/tovrapcstatic/withdraw.html" "$api/tovrapcstatic/vip.html" \
      > "$(dirname "$client")/server.ini"
  fi
  "$client" "$@"
elif [ -n "${broker_pid:-}" ]; then
  echo "The client's application shell is not built yet; the broker stand-in runs (Ctrl+C stops it)."
  wait "$broker_pid"
else
  echo "Built everything in build/release; the application shell is not built yet."
fi
