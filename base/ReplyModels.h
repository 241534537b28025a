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
  float minMovePoint = 1.0f;
  float calculatePoint = 1.0f;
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

// The positions hold list's "data": the funds and the positions in one reply.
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
  // Filled by the quick-trade store, never from JSON.
  int32_t progress = 0;  // whole percent of the way to the level the price moves towards
  double createPriceValue = 0;
  double stopLossPriceValue = 0;
  double stopProfitPriceValue = 0;
  double pointStepValue = 1.0;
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

class IGoods;

// A quick-trade (fixed-amount up/down) product.
struct QuickProduct {
  std::string excode;
  std::string contract;
  std::string name;
  std::string isClosed;
  std::string sell;
  std::string stopLossPoint;
  std::string stopProfitPoint;
  std::string pointStep;
  double calculatePoint = 0;
  std::string profitRate;
  std::string minAmount;
  std::string maxAmount;
  std::string defaultAmount;
  std::vector<std::string> amounts;
  uint64_t startTime = 0;
  uint64_t endTime = 0;
  uint64_t orderCount = 0;
  std::string icon;
  IGoods* goods = nullptr;  // the catalogue's instrument of contract, set by quick trade; not owned
};

// One record of the quick-trade history.
struct QuickHistoryModel {
  std::string compensateAmount;
  bool compensateStatus = false;
  int64_t id = 0;
  std::string orderNum;
  std::string contract;
  std::string contractName;
  std::string amount;
  std::string fee;
  std::string createPrice;
  std::string closePrice;
  int32_t buyType = 0;
  int32_t closeType = 0;  // 4 and 5 have a text of their own
  std::string stopLossPrice;
  std::string stopProfitPrice;
  std::string profitLoss;
  int64_t createTime = 0;
  int64_t closeTime = 0;
  int32_t isTest = 0;
};

// The pager of the paged history replies ("data"."pagerManager").
struct PagerManager {
  uint32_t currentPage = 0;
  uint32_t totalPage = 0;
  uint32_t firstResult = 0;
  uint32_t totalResults = 0;
  uint32_t results = 0;
};

// One closed position of the position history.
struct PositionHistoryModel {
  std::string amount;
  int32_t buyMethod = 0;
  std::string closePrice;
  int64_t closeTime = 0;
  std::string closeType;
  // The copied order, carried whole: copy-order ids pass 32 bits, and a record whose member does
  // not fit would leave the whole page unread.
  int64_t copyId = 0;
  std::string couponAmount;
  std::string createPrice;
  int64_t createTime = 0;
  int32_t days = 0;
  std::string deferred;
  int32_t exchangeId = 0;
  int32_t isEntrust = 0;
  std::string isJuan;  // "1": paid with a voucher
  int32_t isProfit = 0;
  int32_t isSelf = 0;
  std::string openType;
  int64_t orderId = 0;
  std::string orderNum;
  std::string orderNumber;
  std::string plFeeAmount;
  std::string productId;
  std::string productName;
  std::string productPrice;
  std::string profitLoss;
  int32_t regVoucher = 0;
  int32_t slType = 0;
  std::string stopLoss;
  int32_t stopLossPoint = 0;
  std::string fee;
  std::string stopProfit;
  int32_t stopProfitPoint = 0;
  std::string type;
  std::string typeName;
  std::string unit;
  std::string weight;
  int32_t copyIsClose = 0;
};

// The position history reply's "data".
struct PositionHistoryList {
  std::string profitLoss;
  int32_t orderCount = 0;
  std::string plFeeAmount;
  std::string voucherAmount;
  std::vector<PositionHistoryModel> orders;
};

// One finished pending order of the pending-order history.
struct EntrustHistoryModel {
  int64_t orderId = 0;
  std::string productId;
  std::string productName;
  std::string buyMoney;
  std::string unitPrice;
  std::string entrustPrice;
  std::string openPrice;
  std::string fee;
  std::string type;
  std::string typeName;
  std::string orderNumber;
  std::string code;  // empty: the record is not shown
  std::string unit;
  std::string weight;
  int32_t stopProfitPoint = 0;
  int32_t stopLossPoint = 0;
  int32_t status = 0;  // 2: failed, with failReason
  std::string statusStr;
  std::string failReason;
  int64_t openTime = 0;
  int64_t entrustTime = 0;
  std::string deferred;
  int32_t offset = 0;
  int64_t historyTime = 0;
  int64_t expireTime = 0;
  std::string orderNum;
  int64_t orderType = 0;
  std::string pointStep;
  double calculatePoint = 0;
  std::string stopLoss;
  std::string stopProfit;
};

// The pending-order history reply's "data".
struct EntrustHistoryList {
  uint32_t total = 0;
  std::vector<EntrustHistoryModel> list;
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
