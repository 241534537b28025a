/*
 * Keeps the first fault noted in the process behind one mutex; later notes change nothing until
 * the text is cleared, and an empty text means no fault.
 */
#include "platform/win/InstallFault.h"

#include <mutex>

namespace win {

namespace {

struct Faults {
  std::mutex mutex;
  std::string first;
};

Faults& F() {
  static Faults faults;
  return faults;
}

}  // namespace

void NoteInstallFault(const std::string& what) {
  std::lock_guard<std::mutex> lock(F().mutex);
  if (F().first.empty()) F().first = what;
}

std::string InstallFault() {
  std::lock_guard<std::mutex> lock(F().mutex);
  return F().first;
}

void ForgetInstallFaults() {
  std::lock_guard<std::mutex> lock(F().mutex);
  F().first.clear();
}

}  // namespace win
