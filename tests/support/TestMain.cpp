// The main of every test program. Under AddressSanitizer it also orders the end of the process
// so that a fault on a worker thread while the program ends is reported instead of hanging.
//
// The sanitizer's own leak check at exit holds the loader's lock while it waits for the thread
// registry; a report on another thread holds the registry while its symbolizer waits for the
// loader's lock. A worker that faults during static destruction (a thread left running past the
// objects it reads) then deadlocks the two until the test's time-out, and the report never gets
// past its first line. So the leak check runs here, before static destruction, which makes the
// one at exit a no-op; and a process whose worker is still writing a report when the static
// destructors are done waits for that report, which ends the process with a failure, instead of
// exiting with the test's passing status.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdlib.h>  // unsetenv

// g++ says so with __SANITIZE_ADDRESS__, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define DRAVIK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRAVIK_ASAN 1
#endif
#endif

#if defined(DRAVIK_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

namespace {

void WaitForAReportUnderWay() {
  if (!__asan_report_present()) return;
  for (;;) pause();
}

// Registered before any static object of the program is constructed, so it runs after all of
// their destructors.
__attribute__((constructor(101))) void RegisterTheLastExitHandler() { std::atexit(WaitForAReportUnderWay); }

}  // namespace
#endif

namespace {

// CTest runs a group of cases per process with a filter, and gtest passes a filter that selects
// nothing. The test file says how many cases the group holds (DRAVIK_TEST_CASES); a process that
// ran another number fails, so a case renamed or lost from the listing cannot pass unseen.
// Taken out of the environment at once: a case that starts this program again gives it a filter
// of its own.
int TakeTheCasesExpected() {
  const char* text = std::getenv("DRAVIK_TEST_CASES");
  const int expected = text != nullptr && *text != '\0' ? std::atoi(text) : -1;
  unsetenv("DRAVIK_TEST_CASES");
  return expected;
}

int CheckTheCasesRun(int expected, int result) {
  const int ran = testing::UnitTest::GetInstance()->test_to_run_count();
  if (expected < 0 || ran == expected) return result;
  std::fprintf(stderr, "This group was given %d cases and ran %d.\n", expected, ran);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int expected = TakeTheCasesExpected();
  testing::InitGoogleTest(&argc, argv);
  const int result = CheckTheCasesRun(expected, RUN_ALL_TESTS());
#if defined(DRAVIK_ASAN)
  __lsan_do_leak_check();  // a leak ends the process here, with the sanitizer's own report
#endif
  return result;
}
