// Records that the user-data store (base/UserDataMgr.h) holds and hands out by copy: the
// signed-in account, area codes, price-reminder settings, recharge offers, vouchers, the
// account's funds and the chart's indicator settings with their stored JSON form.
// Plain values; no locking of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/VoucherModels.h"

// The signed-in account ("accountNum, email, language, nickName, regTime, tradeToken,
// username, uuid, mobileNum, helpUrl, totalExp, password, isReg" of the sign-in reply).
struct AccountInfoModel {
  std::string accountNum;
  std::string email;
  std::string language;
  std::string nickName;
  uint64_t regTime = 0;
  std::string tradeToken;
  std::string username;  // the login account name
  std::string uuid;      // the user in the settings database
  std::string mobileNum;
  std::string helpUrl;
  uint64_t totalExp = 0;
  std::string password;
  int32_t isReg = 0;  // non-zero right after a registration
};

struct AreaCodeInfo {
  std::string areaCode;
  int32_t countryId = 0;
  std::string countryName;
  std::string telCode;
};

// Price-reminder setting of one product.
struct ReminderSetting {
  std::string excode;
  std::string code;
  std::string name;
  std::string exname;
  int32_t limitSize = 0;
  int32_t status = 0;
  std::string pointListStr;  // empty when the product has no reminder points
};

// One recharge offer of a wallet reply's "balances" list.
struct RechargePackage {
  std::u16string title;
  std::u16string amount;
  std::u16string remark;
  std::string link;
  std::string currency;
  std::string packageId;
  std::string rechargeSource;
  std::string currencySymbol;
  std::string rechargeAmount;
};

// The account's funds; amounts are texts as the server sends them.
struct TradeAccount {
  std::string freeMargin;
  std::string equity;
  std::string marginRatio;  // a percentage without the "%" sign
  int32_t marginRatioWarn = 0;
  std::string plAmount;
  std::string plFeeAmount;
  std::string useMargin;
  std::string balance;
  std::string quickMargin;
  std::string voucherAmount;
};

struct IndParamModel {
  std::string name;
  double value = 0;
};

struct IndStyleModel {
  std::string name;
  std::string color;  // six lower-case hex digits
  uint64_t width = 1;
  bool enable = false;
  uint32_t colorValue = 0;  // not part of the JSON form
};

// One indicator's parameters and line styles, as charts and the store exchange them.
struct IndicatorSettingsModel {
  std::string name;
  std::vector<IndParamModel> params;
  std::vector<IndStyleModel> styles;
};

// Compact JSON in the stored key order: {"name","params":[{"name","value"}],
// "styles":[{"name","color","width","enable"}]}.
std::string IndicatorSettingsToJson(const IndicatorSettingsModel& settings);
// Reads what the text holds into the record; members it does not name keep their values.
// A value of the wrong kind stops the read and answers false, leaving what was read so far.
bool IndicatorSettingsFromJson(const std::string& text, IndicatorSettingsModel* settings);
