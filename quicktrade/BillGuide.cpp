/*
 * Takes the step as done when either per-user key holds "1", and records it by writing "1" under
 * both.
 */
#include "quicktrade/BillGuide.h"

#include "base/UserDataMgr.h"

namespace {
constexpr const char* kKeys[] = {"quick_hold_click", "quick_sl_click"};
}

bool BillGuideDone() {
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  for (const char* key : kKeys)
    if (store.GetUserValue(key) == "1") return true;
  return false;
}

void EndBillGuide() {
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  for (const char* key : kKeys) store.SetUserValue(key, "1");
}
