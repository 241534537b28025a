// The process-wide store of what the program knows about the signed-in user and this run:
// the account, the settings database "Dravik.cfg" (tables t_global and t_user, base/SettingsFile.h),
// area codes, funds, vouchers, copy-trade, reminder, task, recharge and start-up switches.
//
// The settings file holds the trade token (and, without a secret service, a remembered
// password): it is readable by its owner only, created so and tightened when found otherwise.
// It is checked when opened: a damaged file, or one that cannot take a write, is moved aside
// ("Dravik.cfg.damaged-<time>", kept for a look) and a fresh one started, with a line in the
// log, so that no write is lost to it. It is read whole when opened; settings are read from
// memory and written only when they change, kept before the write answers where a kill a moment
// later cannot lose them (its pending log, in memory), and taken into the file, synced, by the
// settings file's own thread: the caller never waits for the disk.
//
// Threads: the settings and the account may be read and written from any thread (API workers,
// socket callbacks, the user-interface thread); the store's mutexes separate them. Everything
// else belongs to the user-interface thread.
// Errors: a settings write answers false when there is no settings file to write (a home folder
// closed to the user: it then holds until the program ends, see SettingsFile.h), for a per-user
// setting when there is no user, or when it could not be kept (logged). One the file refuses
// later (a full disk) is kept and tried again, and FlushSettings answers false meanwhile.
// A setting not set reads as empty text. Nothing is shown.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/SettingsFile.h"
#include "base/SecretStore.h"
#include "base/UserDataModels.h"

// "DRV$" + Base64 of the DES encipherment under the program's fixed key: how the trade token
// and remembered passwords are stored. Hides them from a casual look only.
std::string EncodeStoredSecret(const std::string& plain);
// Reverses EncodeStoredSecret; a value without the prefix is returned unchanged.
std::string DecodeStoredSecret(const std::string& stored);
// One record of the area-code list; false when a member has the wrong type. Its telCode is kept
// as the calling code's digits (TelCodeDigits), as requests carry it and boxes show it after "+".
bool ReadAreaCode(const Json::Value& item, AreaCodeInfo* out);
// A calling code without the "+" (and blanks) a server may write before its digits: "+44" is "44".
std::string TelCodeDigits(std::string_view code);

class CUserDataMgr {
 public:
  static CUserDataMgr& GetInstance();

  // Tests build stores of their own; the program uses GetInstance.
  CUserDataMgr();
  ~CUserDataMgr();
  CUserDataMgr(const CUserDataMgr&) = delete;
  CUserDataMgr& operator=(const CUserDataMgr&) = delete;

  // Opens "Dravik.cfg" in the user's configuration folder, restores the last account and reads
  // the cached area codes ("areaCode.json" in the user's cache folder). Called once at start-up.
  void Init();
  // The same with the given folders; without a cache folder, the area codes are read from
  // "cache/areaCode.json" in `folder`.
  void InitAt(const std::string& folder, const std::string& cacheFolder = {});

  // Per-user settings need a current user (the account's uuid): without one they write
  // nothing (false) and read empty text.
  bool SetUserValue(const std::string& key, const std::string& value);
  std::string GetUserValue(const std::string& key);
  bool SetGlobalValue(const std::string& key, const std::string& value);
  std::string GetGlobalValue(const std::string& key);
  // The trader's "rise_fall_color" choice ("1": up red, down green). Any thread.
  bool RiseFallReversed();
  // Waits until the settings written so far have been synced to the disk; false when one was
  // refused since the last call.
  bool FlushSettings();
  // Where a damaged settings file was kept when this start set it aside (every setting then
  // starts afresh); empty when none was.
  std::string SettingsSetAside() const;
  // Something that is no file in the settings' place at this start ("<path> is a FIFO"): what
  // is set is not kept. Empty otherwise.
  std::string SettingsRefused() const;

  // Global "<login account>keep_login"; a missing value counts as not keeping: the trader
  // ticks "keep me signed in" himself.
  void SetKeepLogin(bool keep);
  bool GetKeepLogin();

  // The password typed to sign in under a sign-in name, kept only when the trader asked to stay
  // signed in (keep): by the desktop's secret service and nowhere else when one runs, else in
  // the settings file ("loginPwd", enciphered). Without keep, no password stays kept anywhere.
  void RememberPassword(const std::string& signInName, const std::string& password, bool keep);
  // The password kept for the name, or empty. One that an older start left in the file moves
  // to the secret service when there is one.
  std::string RememberedPassword(const std::string& signInName);
  void ForgetPassword(const std::string& signInName);
  // Where passwords go; the desktop's secret service unless a test gives its own.
  void SetSecretStore(std::unique_ptr<SecretStore> secrets);
  void SetLanguage(const std::string& code);
  std::string GetLanguage();
  std::string GetInfoStatus();
  void SetInfoStatus(const std::string& text);

  AccountInfoModel GetAccount() const;
  // Replaces the account; with persist, also writes it for its user and, when this start
  // found a settings file, records it as the last user. The per-user settings belong to the
  // sign-in name they were kept under: where another name comes under the same uuid (a server
  // that gave an id again), they are set aside, and those set aside for this name come back.
  void SaveAccount(const AccountInfoModel& account, bool persist);

  // An empty list keeps the previous one.
  void SetAreaCodes(const std::vector<AreaCodeInfo>& codes);
  std::vector<AreaCodeInfo> GetAreaCodes() const { return areaCodes_; }

  void SetAccountBalance(const TradeAccount& funds) { funds_ = funds; }
  TradeAccount GetAccountBalance() const { return funds_; }

  void SetVoucherList(const std::vector<RegVoucherModel>& list) { vouchers_ = list; }
  std::vector<RegVoucherModel> GetVoucherList() const { return vouchers_; }
  // The vouchers the wallet shows: status 1, 4, 5 or 100, in list order.
  std::vector<RegVoucherModel> GetVoucherListByStatus() const { return ShownRegVouchers(vouchers_); }
  void SetTrialVoucherList(const std::vector<RegVoucherModel>& list) { trialVouchers_ = list; }
  std::vector<RegVoucherModel> GetTrialVoucherList() const { return trialVouchers_; }
  void SetCreditVoucherList(const std::vector<VoucherModel>& list) { creditVouchers_ = list; }
  std::vector<VoucherModel> GetCreditVoucherList() const { return creditVouchers_; }

  void SetCopyType(bool copy) { copyType_ = copy; }
  bool GetCopyType() const { return copyType_; }
  void SetMasterVoucher(const std::string& text) { masterVoucher_ = text; }
  std::string GetMasterVoucher() const { return masterVoucher_; }
  void SetCopyLimit(const std::string& text) { copyLimit_ = text; }
  std::string GetCopyLimit() const { return copyLimit_; }
  void SetCopyOrderState(const Json::Value& state) { copyOrderState_ = state; }
  // An empty state first gets "orderLastTime", the current time in milliseconds.
  Json::Value GetCopyOrderState();

  void SetReminderSettings(const std::vector<ReminderSetting>& list) { reminders_ = list; }
  // The first setting whose code or name equals the text.
  bool FindReminderSetting(const std::string& product, ReminderSetting* out) const;
  // Appends the settings that have reminder points.
  void GetReminderSettings(std::vector<ReminderSetting>* out) const;

  void SetSignInInfo(const Json::Value& v) { signInInfo_ = v; }
  Json::Value GetSignInInfo() const { return signInInfo_; }
  void SetTaskInfo(const Json::Value& v) { taskInfo_ = v; }
  Json::Value GetTaskInfo() const { return taskInfo_; }
  void SetTaskListByType(int32_t type, const Json::Value& v) { taskLists_[type] = v; }
  // An absent type answers null and is added.
  Json::Value GetTaskListByType(int32_t type) { return taskLists_[type]; }
  void ResetTaskLists();

  void SetEmailEnable(bool on) { emailEnable_ = on; }
  bool GetEmailEnable() const { return emailEnable_; }
  void SetOptionSwitch(bool on) { optionSwitch_ = on; }
  bool GetOptionSwitch() const { return optionSwitch_; }
  void SetOptionNoticeFlag(bool on) { optionNotice_ = on; }
  bool GetOptionNoticeFlag() const { return optionNotice_; }
  void SetMainTabs(const Json::Value& v) { mainTabs_ = v; }
  Json::Value GetMainTabs() const { return mainTabs_; }
  void SetWelfareTitleList(const Json::Value& v) { welfareTitles_ = v; }
  Json::Value GetWelfareTitleList() const { return welfareTitles_; }
  void SetProfileUrl(const std::string& url) { profileUrl_ = url; }
  // The profile address with "timestamp_e" set to the current time in seconds.
  std::string AddTimestampParam() const;

  void SetRechargeConfig(const Json::Value& v) { rechargeConfig_ = v; }
  Json::Value GetRechargeConfig() const { return rechargeConfig_; }
  // "aboutYouStatus" of the recharge configuration is 1.
  bool GetAboutYouStatus() const;
  Json::Value GetRechargeGift() const { return rechargeGift_; }
  void SetRechargeGift(const Json::Value& v) { rechargeGift_ = v; }
  void ClearRechargeGift() { rechargeGift_ = Json::Value(); }
  void SetRechargePackageList(const std::vector<RechargePackage>& list) { rechargePackages_ = list; }
  std::vector<RechargePackage> GetRechargePackageList() const { return rechargePackages_; }
  void SetNoviceGift(const RechargePackage& gift) { noviceGift_ = gift; }
  RechargePackage GetNoviceGift() const { return noviceGift_; }
  void SetAyFinishAmount(const std::string& text) { ayFinishAmount_ = text; }
  std::string GetAyFinishAmount() const { return ayFinishAmount_; }
  void SetNewlyRegistered(bool on) { newlyRegistered_ = on; }
  bool IsNewlyRegistered() const { return newlyRegistered_; }

  void SetDemoBalance(const std::string& text) { demoBalance_ = text; }
  std::string GetDemoBalance() const { return demoBalance_; }

  // Current offset of local time from UTC in seconds, summer time and half hours included.
  static int GetTimeZoneOffset();

 private:
  std::string CurrentUuid() const;
  // Sets the uuid's settings aside for the name they were kept under, and brings back those of
  // `name`, when the two differ.
  void TakeUserFor(const std::string& uuid, const std::string& name);
  void LoadAreaCodes(const std::string& path);
  SecretStore& Secrets();

  mutable std::mutex accountMutex_;
  AccountInfoModel account_;
  SettingsFile settings_;
  std::unique_ptr<SecretStore> secrets_;
  std::vector<AreaCodeInfo> areaCodes_;
  bool remember_ = true;
  TradeAccount funds_;
  std::vector<RegVoucherModel> vouchers_;
  std::vector<RegVoucherModel> trialVouchers_;
  std::vector<VoucherModel> creditVouchers_;
  bool emailEnable_ = false;
  std::string infoStatus_;
  std::string profileUrl_;
  std::string language_;
  bool copyType_ = false;
  std::string masterVoucher_;
  std::string copyLimit_;
  Json::Value copyOrderState_;
  std::vector<ReminderSetting> reminders_;
  Json::Value signInInfo_;
  Json::Value taskInfo_;
  std::map<int32_t, Json::Value> taskLists_;
  bool optionSwitch_ = false;
  bool optionNotice_ = false;
  Json::Value mainTabs_;
  Json::Value welfareTitles_;
  Json::Value rechargeConfig_;
  Json::Value rechargeGift_;
  std::vector<RechargePackage> rechargePackages_;
  std::string ayFinishAmount_;
  bool newlyRegistered_ = false;
  RechargePackage noviceGift_;
  std::string demoBalance_;
};
