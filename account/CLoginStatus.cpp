/*
 * Holds one lazily created object with raw listener pointers and calls them one after another when
 * notified. Registering neither takes ownership nor extends a listener's life.
 */
#include "account/CLoginStatus.h"

#include <algorithm>

namespace {
CLoginStatus* g_instance = nullptr;
}

CLoginStatus* CLoginStatus::GetInstance() {
  if (!g_instance) g_instance = new CLoginStatus();
  return g_instance;
}

void CLoginStatus::ReleaseInstance() {
  delete g_instance;
  // Cleared so that a later GetInstance builds a new object, with an empty list, instead of
  // returning the deleted one.
  g_instance = nullptr;
}

void CLoginStatus::AddListener(ILoginStatusListener* listener) {
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void CLoginStatus::RemoveListener(ILoginStatusListener* listener) { std::erase(listeners_, listener); }

int CLoginStatus::NotifyListeners(int32_t event, int32_t result, const wchar_t* text) {
  // A listener may remove itself while being told.
  std::vector<ILoginStatusListener*> snapshot = listeners_;
  for (ILoginStatusListener* l : snapshot) l->OnLoginStatus(event, result, text);
  // Listeners added during the round are neither told nor counted.
  return static_cast<int>(snapshot.size());
}
