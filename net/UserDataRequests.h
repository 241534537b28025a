// The user-data store's own server requests: each chart indicator's settings (kept locally and
// on the server under the same key, with a cache of the server's copies), the about-you status,
// the periodic recharge gift offer and the recharge type list. The store (base/) cannot reach
// the API client, so these live beside it here and write their results into it.
//
// User-interface thread only; replies arrive through XHttpClient::Process. A request of a kind
// that is still unanswered is not sent again (a slow server would otherwise collect a pile of
// them from the one-second gift polling).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/UserDataModels.h"
#include "net/WeakFlag.h"
#include "net/XHttpClient.h"

class CUserDataMgr;

// Broadcast to the registered windows when a key's indicator settings have come from the server.
inline constexpr win::UINT WM_INDICATOR_SETTINGS_LOADED = 3194;

class CUserDataRequests {
 public:
  static CUserDataRequests& GetInstance();
  CUserDataRequests(CUserDataMgr& store, XHttpClient& client);

  // Fills the record from the cached server copy, else from the local setting, and asks the
  // server for its copy of an uncached key. "MA" is stored under "SMA".
  void LoadIndicatorSettings(const std::string& name, IndicatorSettingsModel* record);
  void SaveIndicatorSettings(const IndicatorSettingsModel& record);
  // Forgets the cached copies and drops the answers still on their way (a new user signed in).
  void ResetIndicatorCache();

  void QueryAboutYouStatus();
  // One at a time: a call while the last is unanswered sends nothing.
  void RequestRechargeGift();
  bool RechargeGiftPending() const { return !giftRequest_.expired(); }
  // The reply reaches the callback whatever its outcome, while the caller's guard lives.
  void RequestRechargeTypeList(nbase::WeakFlagGuard guard, XResponse::Callback callback);

 private:
  // "/api/user/value/add" of the key; again: once more if a lost reply's list shows it missing.
  void SendUserValue(const std::string& key, const std::string& text, bool again);

  CUserDataMgr& store_;
  XHttpClient& client_;
  std::shared_ptr<nbase::WeakFlag> flag_;
  std::map<std::string, std::string> indicatorCache_;
  // A request counts as outstanding while its callback, which owns the token, still exists.
  std::map<std::string, std::weak_ptr<nbase::WeakFlag>> indicatorLoads_;
  std::weak_ptr<nbase::WeakFlag> aboutYouQuery_;
  std::weak_ptr<nbase::WeakFlag> giftRequest_;
};
