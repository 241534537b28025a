// Crash handling. A fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) runs the
// process's unhandled-exception filter on the crashing thread, on an alternate stack; the
// process then ends with that signal whatever the filter answers.
//
// InstallCrashHandler sets WriteCrashDump as the filter: it writes a dump file in the program's
// state folder (UserFolders.h), "<name>_YYYYMMDD_HHMMSS.dmp" from the executable's name and the
// local time, and starts "XCrashReport.app" from the executable's folder with the dump's path as
// its one argument. Everything that runs in
// the signal handler is async-signal-safe (the reporter is started with _Fork and execve, so
// a crash inside malloc cannot deadlock it; the back trace is written as addresses and module
// offsets, never looked up under the dynamic loader's lock, so a crash while another thread
// loads a library still ends in a dump and an exit): paths are prepared at installation. The
// dump is readable by its owner only.
#pragma once

#include <string>

#include "platform/win/Types.h"

namespace win {

struct EXCEPTION_POINTERS {
  int signal = 0;
  int code = 0;               // si_code
  void* address = nullptr;    // faulting address
  void* context = nullptr;    // ucontext_t*
};

using LPTOP_LEVEL_EXCEPTION_FILTER = LONG (*)(EXCEPTION_POINTERS*);
inline constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;
inline constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;

// Installs the signal handlers on first use; returns the filter replaced.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

// Writes a dump (signal, fault address, thread, time, the registers as "<name> 0x<value>" lines,
// back trace as "#<n> 0x<address> <module>+0x<offset>" lines, memory map, and "end of dump" last)
// to path. A fault while unwinding ends only the back trace; code in no module (a wild call or
// return) is traced from the return address its caller left. The context's program counter and
// stack pointer are changed while unwinding and put back.
// Async-signal-safe; false when the file cannot be created.
bool MiniDumpWriteDump(const char* path, const EXCEPTION_POINTERS* info);

// The dump path in `folder` for a crash at the given local time, named from the executable
// ("/opt/app/run" at 2021-11-15 09:05:07 gives "<folder>/run_20211115_090507.dmp").
std::string CrashDumpPath(const std::string& folder, const std::string& modulePath, int year, int month, int day,
                          int hour, int minute, int second);
std::string CrashReporterPath(const std::string& modulePath);

// Prepares the paths from GetModulePath() and the state folder (made when missing) and installs
// WriteCrashDump, saving the filter it replaces (re-installing first restores the saved one).
void InstallCrashHandler();
// Puts the saved filter back.
void RestoreCrashHandler();
// The filter: dump, then the report process when a dump was written (no report without a
// dump), then the saved filter. Answers EXCEPTION_EXECUTE_HANDLER when a dump was written.
LONG WriteCrashDump(EXCEPTION_POINTERS* info);

}  // namespace win
