// Where a test finds the source tree, the build tree and the programs it starts. Every test
// program sees this header first (dravik_test). The paths are defined once, in a file the build
// writes (tests/CMakeLists.txt), not on each test's command line: a test's objects then do not
// depend on where the checkout lies, and two clones share one compiler cache.
#pragma once

#include <cstddef>

namespace dravik_test {
extern const char kSourceDir[];
extern const char kBinaryDir[];
extern const char kProgram[];          // the client, "" when the build makes none
extern const char kBrokerProgram[];    // the stand-in's own program
extern const char kLoaderLockModule[];  // loaded by a crash test's child

// "suppressions=<source dir>/<file>" for a sanitizer's option hook. The sanitizers ask for their
// options before the process is set up (no shadow memory yet), so the text is built in the
// caller's static storage by code they do not check, with no call into the C library.
template <std::size_t N>
__attribute__((no_sanitize("address", "undefined"))) const char* SuppressionsOption(char (&out)[N],
                                                                                  const char* file) {
  std::size_t n = 0;
  const char* parts[] = {"suppressions=", kSourceDir, "/", file};
  for (const char* part : parts)
    for (; *part && n + 1 < N; ++part) out[n++] = *part;
  out[n] = 0;
  return out;
}
}  // namespace dravik_test

#define DRAVIK_SOURCE_DIR (::dravik_test::kSourceDir)
#define DRAVIK_BINARY_DIR (::dravik_test::kBinaryDir)
#define DRAVIK_PROGRAM (::dravik_test::kProgram)
#define DRAVIK_BROKER_PROGRAM (::dravik_test::kBrokerProgram)
#define DRAVIK_LOADER_LOCK_MODULE (::dravik_test::kLoaderLockModule)
