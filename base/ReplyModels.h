// Trading records carried in the "data" of API replies, and their readers. A reader takes a
// JSON object, matches member keys exactly against the record's field list, skips unknown
// members and fails on the first value its field cannot take (a number where text is
// expected, a text that is no number where a number is expected, ...). Fields that are absent
// keep the values the record was constructed with. Amounts and prices stay texts.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/UserDataModels.h"

// TradeAccount (the account's funds) is declared with the user-data store's records, which
// hold it; its reader is below with the others.

struct PositionHoldModelV2 {
  int64_t orderId = 0;
  std::string productId;
  std::string productName;
  std::string createPrice;
  int64_t isSell = 0;
  int64_t createTime = 0;
  std::string realTimeProfitLoss;
  std::string buyMoney;
  std::string unitPrice;
  std::string fee;
  std::string type;
  std::string yk;
  std::string typeName;
  std::string orderNumber;
  std::string stopLoss;
  std::string stopProfit;
  std::string excode;
  std::string code;
  std::string unit;
  std::string weight;
  int32_t stopProfitPoint = 0;
  int32_t stopLossPoint = 0;
  int32_t minStopLoss = 0;
  int32_t minStopProfit = 0;
  int32_t maxStopLoss = 0;
  int32_t maxStopProfit = 0;
  int32_t isDeferred = 0;
  int32_t isJuan = 0;
  int32_t days = 0;
  std::string isClosed;
  std::string plFeeAmount;
  std::string deferred;
  float minMovePoint = 0;
  float calculatePoint = 0;
  int32_t regVoucher = 0;
  int32_t isEntrust = 0;
  std::string orderNum;
  std::string changePoint;
  std::string ykUnit;
  int64_t copyId = 0;
  int32_t copyIsClose = 0;
  int32_t isSelf = 0;
  std::string dayDeferred;
  std::string pointStep;
  std::vector<std::string> stopPlRange;
  std::string voucherMaxStopLoss;
  std::string voucherMaxStopProfit;
  int32_t slType = 0;
  int32_t isVip = 0;
  int64_t regVoucherCloseTime = 0;
  int32_t regVoucherLiveMin = 0;
  int32_t voucherType = 0;
  int32_t isRegisterGive = 0;
};

struct PositionHoldList {
  std::string freeMargin;
  std::string equity;
  std::string marginRatio;
  int32_t marginRatioWarn = 0;
  std::string plAmount;
  std::string plFeeAmount;
  std::string useMargin;
  std::string voucherProfit;
  std::vector<PositionHoldModelV2> holdList;
  std::string balance;
  std::string voucherAmount;
};

struct EntrustHoldModel {
  int64_t orderId = 0;
  int64_t productId = 0;
  std::string productName;
  std::string buyMoney;
  std::string unitPrice;
  std::string fee;
  std::string type;
  std::string typeName;
  int32_t orderNumber = 0;
  std::string code;
  std::string unit;
  std::string ykUnit;
  std::string weight;
  std::string entrustPrice;
  int32_t stopProfitPoint = 0;
  int32_t stopLossPoint = 0;
  int32_t minStopLoss = 0;
  int32_t minStopProfit = 0;
  int32_t maxStopLoss = 0;
  int32_t maxStopProfit = 0;
  std::string deferred;
  int32_t offset = 0;
  int64_t entrustTime = 0;
  std::string realTimePrice;
  std::string sell;
  std::string buy;
  int64_t expireTime = 0;
  std::string mp;
  std::string margin;
  std::string orderNum;
  int32_t orderType = 0;
  std::string stopLoss;
  std::string stopProfit;
  std::string yk;
  std::string pointStep;
  double calculatePoint = 0;
};

struct PositionHoldModelQuick {
  int64_t id = 0;
  std::string orderNum;
  std::string contract;
  std::string contractName;
  std::string amount;
  std::string fee;
  int32_t buyType = 0;
  std::string stopLossAmount;
  std::string stopProfitAmount;
  std::string createPrice;
  std::string stopLossPrice;
  std::string stopProfitPrice;
  int64_t createTime = 0;
  std::string currectPrice;
  std::string changePoint;
  int32_t aboutClose = 0;
  int32_t isTest = 0;
};

struct TimeRange {
  uint64_t start = 0;
  uint64_t end = 0;
};

struct TradeSymbol {
  std::string code;
  std::string name;
  std::string plSymbol;  // symbol whose price converts the profit
  int32_t reverse = 0;
  std::string onePip;
  std::vector<TimeRange> closeTimes;
};

struct TradeProductSpec {
  std::string id;
  std::string weight;
  std::string price;
  std::string yk;
  std::string sxf;
  std::string minSl;
  std::string maxSl;
  std::string minSp;
  std::string maxSp;
  std::string deferred;
  std::string vmsl;
  std::string vmsp;
  std::string vdsl;
  std::string vdsp;
  std::string sxfDiscount;
  std::string noviceVoucherPointSp;
  std::string noviceVoucherPointSl;
  std::string noviceVoucher4actPointSp;
  int32_t noviceVoucherMaxAmount = 0;
  int32_t noviceVoucherMaxNumber = 0;
};

struct TradeProduct {
  std::string code;
  std::string name;
  std::string unit;
  std::string ykUnit;
  std::string buyRate;
  int32_t isClosed = 0;
  float minMovePoint = 0;
  float calculatePoint = 0;
  int32_t entrustOffset = 0;
  int32_t entrustMinOffset = 0;
  std::string pointStep;
  std::string typeName;
  int32_t typeId = 0;
  std::string mp;
  std::string sell;
  std::string buy;
  std::string margin;
  std::vector<TradeProductSpec> specs;
};

// Fill `out` from a JSON object (or its text). False, with `error` naming the offending key,
// when the value is no object or a member has a value its field cannot take; `out` may then
// be partly filled.
template <typename T>
bool ReadModel(const Json::Value& value, T* out, std::string* error = nullptr);
template <typename T>
bool ReadModel(const std::string& json, T* out, std::string* error = nullptr);

// For callers that handle a bad record by exception.
struct ModelReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
template <typename T>
void ReadModelOrThrow(const Json::Value& value, T* out) {
  std::string error;
  if (!ReadModel(value, out, &error)) throw ModelReadError(error);
}
