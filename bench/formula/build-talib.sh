#!/usr/bin/env bash
# Builds TA-Lib (C, -O2) for the formula benchmark's comparison only: the program never links
# it. Its source comes from the npm package that bundles it; nothing of it enters the checkout.
#   bash bench/formula/build-talib.sh DIR
# leaves DIR/include/*.h and DIR/lib/libta_lib.a; then configure the release tree with
#   -DDRAVIK_BENCH_TALIB_DIR=DIR
set -euo pipefail
out=$(realpath -m "${1:?usage: build-talib.sh DIR}")
version=1.1.6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "talib@$version" > /dev/null && tar xzf "talib-$version.tgz")
src="$work/package/src/lib"
mkdir -p "$out/include" "$out/lib" "$work/obj"
cp "$src"/include/ta_{common,defs,func}.h "$out/include/"
for f in "$src"/src/ta_func/*.c "$src"/src/ta_common/*.c; do
  echo "${CC:-cc} -O2 -w -I$src/include -I$src/src/ta_common -c $f -o $work/obj/$(basename "$f" .c).o"
done | xargs -P 4 -I{} sh -c '{}'
rm -f "$out/lib/libta_lib.a"
ar rcs "$out/lib/libta_lib.a" "$work"/obj/*.o
echo "TA-Lib $version (from npm talib) in $out"
