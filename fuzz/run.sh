#!/usr/bin/env bash
# Builds the fuzz targets with clang in their own build directory and runs them.
#   fuzz/run.sh [-t seconds] [-j targets-at-once] [target...]     (default: 60 s, 2, all)
# Targets are the names in fuzz/targets.cmake (json, image, layout, ...). Each runs niced on
# a working copy of its corpus (<build>/corpus/<target>), seeded from fuzz/corpus/<target>;
# findings (crash-*, leak-*, timeout-*, oom-*) land in <build>/findings/<target>/ and the
# output, final statistics included, in <build>/logs/<target>.log. FUZZ_BUILD_DIR overrides
# the build directory (default: <repo>/build-fuzz). A finding worth keeping goes into
# fuzz/corpus/<target>/ so that every test run replays it.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${FUZZ_BUILD_DIR:-$here/../build-fuzz}"
seconds=60
parallel=2
while getopts "t:j:" opt; do
  case "$opt" in
    t) seconds="$OPTARG" ;;
    j) parallel="$OPTARG" ;;
    *) sed -n '2,9p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
all=$(sed -n 's/^dravik_fuzz_target(\([a-z_]*\) .*/\1/p' "$here/targets.cmake")
targets=("$@")
[ ${#targets[@]} -gt 0 ] || read -r -a targets <<< "$(echo $all)"
for t in "${targets[@]}"; do
  grep -qx "$t" <<< "$all" || { echo "unknown target: $t (known: $(echo $all))" >&2; exit 2; }
done

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${FUZZ_JOBS:-3}" --target $(printf '%s_fuzz ' "${targets[@]}")

run_one() {
  local t="$1"
  local corpus="$build/corpus/$t" findings="$build/findings/$t"
  mkdir -p "$corpus" "$findings" "$build/logs"
  cp -n "$here/corpus/$t"/* "$corpus/" 2>/dev/null || true
  local extra=()
  [ -f "$here/dict/$t.dict" ] && extra+=(-dict="$here/dict/$t.dict")
  case "$t" in
    image|page_codec|settings|formula_store) extra+=(-max_len=65536) ;;
    layout|formula) extra+=(-max_len=4096) ;;
    *) extra+=(-max_len=16384) ;;
  esac
  # Leaks are checked on every input; each input must finish within the time-out.
  (cd "$findings" && LSAN_OPTIONS=print_suppressions=0 nice -n 10 "$build/${t}_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -len_control=20 -print_final_stats=1 -artifact_prefix="$findings/" "${extra[@]}" "$corpus" \
    >"$build/logs/$t.log" 2>&1) || true
  local done_line execs
  done_line=$(grep -aE '^#[0-9]+[[:space:]]+DONE' "$build/logs/$t.log" | tail -1 | sed 's/^#[0-9]*[[:space:]]*//' || true)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log")
  if ls "$findings" | grep -q .; then
    echo "$t: FINDINGS in $findings ($(ls "$findings" | tr '\n' ' '))"
  else
    echo "$t: ${seconds}s, ${execs:-?} execs, ${done_line:-no final line, see $build/logs/$t.log}"
  fi
}
export -f run_one
export build here seconds
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one {}'
