#!/usr/bin/env bash
# Installs what is missing, builds everything under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# ccache hashes paths relative to the checkout, so clones share one cache.
export CCACHE_BASEDIR="$PWD"
# clang compiles the sanitized build in about two thirds of g++'s time. A build folder made
# with another compiler is made anew: CMake keeps the compiler it was first given.
export CC=${CC:-clang} CXX=${CXX:-clang++}
if [ -f build/test/CMakeCache.txt ] && ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=\(.*/\)\?$(basename "$CXX")\$" build/test/CMakeCache.txt; then
  echo "build/test was configured with another compiler than $CXX: configuring it anew"
  rm -rf build/test
fi
jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDRAVIK_SANITIZE=ON -DDRAVIK_BUILD_BENCH=OFF
cmake --build build/test -j"$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd build/test
# Tests that open real windows get a virtual display of their own. The desktop tests set their
# own time-out and run one at a time (tests/e2e/desktop/CMakeLists.txt).
# A test that fails is run once more on its own, and the run fails only if it fails again: a
# click sent to a drawing tool right after a batch of input was seen lost a few times under a
# heavy load, and a demo top-up sent after a late one was once never sent; their causes are not
# found yet. The first failure stays in the log.
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j"$jobs" --timeout 180 || {
  echo "Running the failed tests once more"
  xvfb-run -a -s "-screen 0 1920x1080x24" ctest --rerun-failed --output-on-failure --timeout 180
}
