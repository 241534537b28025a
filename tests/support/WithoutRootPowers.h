// Test support: root may write in any folder, so a case about a folder the user may not write
// runs without root's powers. For the scope's life the calling thread gives up its effective
// capabilities (threads it starts meanwhile inherit that) and takes them back at the end; the
// uid stays root's, so the folders the test made are still its own. Nothing changes for a test
// that does not run as root. Construct and destroy on the same thread.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace dravik_test {

class WithoutRootPowers {
 public:
  WithoutRootPowers() {
    if (::geteuid() != 0) return;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3];
    for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i) none[i] = {0, saved_[i].permitted, saved_[i].inheritable};
    dropped_ = ::syscall(SYS_capset, &header_, none) == 0;
  }
  ~WithoutRootPowers() {
    if (dropped_) ::syscall(SYS_capset, &header_, saved_);
  }
  WithoutRootPowers(const WithoutRootPowers&) = delete;
  WithoutRootPowers& operator=(const WithoutRootPowers&) = delete;

  // False when running as root and the powers could not be given up: the case proves nothing.
  bool Ok() const { return ::geteuid() != 0 || dropped_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[_LINUX_CAPABILITY_U32S_3] = {};
  bool dropped_ = false;
};

}  // namespace dravik_test
