// The process-wide login-state object: a list of listeners told when a sign-in or a
// registration has finished. Whether someone is signed in is kept by the settings store and the
// API client, not here; the rest of the program learns of a sign-in through WM_LOGIN_CHANGED.
//
// User-interface thread only; no lock. Created on first use, deleted by ReleaseInstance in the
// shell's shutdown. Listeners are not owned and must remove themselves before they go.
#pragma once

#include <cstdint>
#include <vector>

class ILoginStatusListener {
 public:
  virtual ~ILoginStatusListener() = default;
  // event 1: a sign-in or registration finished; result 0: it succeeded. text may be null.
  virtual void OnLoginStatus(int32_t event, int32_t result, const wchar_t* text) = 0;
};

class CLoginStatus {
 public:
  static CLoginStatus* GetInstance();
  static void ReleaseInstance();

  virtual ~CLoginStatus() = default;

  // A listener already in the list is not added again.
  void AddListener(ILoginStatusListener* listener);
  void RemoveListener(ILoginStatusListener* listener);
  // Tells every listener in list order; answers how many were told.
  int NotifyListeners(int32_t event, int32_t result, const wchar_t* text);

 private:
  CLoginStatus() = default;

  std::vector<ILoginStatusListener*> listeners_;
};
