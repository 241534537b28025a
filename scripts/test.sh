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
# Tests keep their temporary files under the build tree (TMPDIR, set by each test's CTest entry);
# a run starts with that folder empty.
rm -rf tmp && mkdir tmp
# Tests that open real windows get a virtual display of their own. The desktop tests set their
# own time-out and run one at a time (tests/e2e/desktop/CMakeLists.txt). A test that fails fails
# the run: nothing is run a second time.
# Many cases spend part of their time waiting for the stand-in, a window or a timer: one test
# more than there are cores keeps the cores busy (on two cores the tests take a fifth less time).
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j"$((jobs + 1))" --timeout 180
