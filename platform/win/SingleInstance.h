// One running copy per name: a lock file held for the life of the process, and the
// hand-over of registered messages that a second copy broadcasts to the running one.
//
// The running copy (Acquire answered true) listens on a local socket named after the lock;
// a copy that finds the lock taken forwards every PostMessage(HWND_BROADCAST, registered
// message) it makes to that socket, where the running copy re-posts it, by name, to its own
// top-level windows. Lock files live in $XDG_RUNTIME_DIR (else $TMPDIR or /tmp, named with the user
// id) and are removed when released; one another user made is not used. The socket's name is the
// user's, not the runtime folder's: a copy that finds it taken (the same name running in another
// session) hands over too. Any local user may bind that name: only a copy run by the same user
// that takes the connection at once is heard or handed anything. A name or lock file held by
// another user, or a name whose holder does not listen or never accepts, counts as no copy
// running (this copy runs, and Warning() says whose it was); nothing is waited for longer than a
// moment, neither at Acquire nor in a second copy's hand-over.
#pragma once

#include <memory>
#include <string>

namespace win {

class SingleInstance {
 public:
  SingleInstance();
  ~SingleInstance();  // releases the lock and stops listening
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process now holds the lock named name (letters, digits, '-', '_';
  // others are replaced). False when another holder exists (AlreadyExists()) or the lock
  // file cannot be opened.
  bool Acquire(const std::string& name);
  bool AlreadyExists() const;
  void Release();
  // What the last Acquire found in its way that the program's log should tell; empty when
  // nothing did.
  const std::string& Warning() const;

  static std::string LockPathFor(const std::string& name);
  // The abstract socket name the running copy listens on.
  static std::string HandOverNameFor(const std::string& name);

 private:
  void HandOverToRunningCopy(const std::string& safeName);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace win
