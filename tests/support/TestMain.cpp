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

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <cstdlib>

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

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();  // a leak ends the process here, with the sanitizer's own report
#endif
  return result;
}
