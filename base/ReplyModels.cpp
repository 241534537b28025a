/*
 * Fills typed records from JSON objects. ReadModel walks an object's members and looks each name
 * up in the table that Fields returns for the record type; the table entry holds a closure that
 * checks the JSON kind and stores the value through a member pointer. A list of records sends each
 * element back through ReadModel, so one refused value deep inside fails the outer read too. The
 * tables are built on first use and only read afterwards. Numbers that arrive as text must be
 * clean as a whole, or the read fails.
 */
#include "base/ReplyModels.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "base/JsonUtil.h"
#include "base/NumberUtil.h"

namespace {

// One table entry for record type T: the JSON member name and the closure that stores its value.
// The key is a bare pointer, so it must outlive the table; the string literals made by FIELD do.
template <typename T>
struct Field {
  const char* key;
  std::function<bool(const Json::Value&, T&)> read;
};

bool ReadText(const Json::Value& v, std::string& out) {
  if (!v.isString()) return false;
  out = v.asString();
  return true;
}

// Takes a JSON integer or its decimal text. The text must be clean from end to end, so "", " 5"
// and "5x" are refused. The parser writes as it goes, so a refused "12a" still leaves 12 in the
// field.
bool ReadI64(const Json::Value& v, int64_t& out) {
  if (v.isString()) return StringToInt64(v.asString(), &out);
  if (v.isInt64()) {
    out = v.asInt64();
    return true;
  }
  return false;
}

// Same rules as ReadI64 with the narrower range: a JSON number such as 3000000000 is not isInt and
// is refused, never cut to 32 bits.
bool ReadI32(const Json::Value& v, int32_t& out) {
  if (v.isString()) return StringToInt(v.asString(), &out);
  if (v.isInt()) {
    out = v.asInt();
    return true;
  }
  return false;
}

bool ReadU64(const Json::Value& v, uint64_t& out) {
  if (v.isString()) {
    const std::string s = v.asString();
    // The unsigned parser wraps a leading "-"; a negative value is an error here.
    if (s.find('-') != std::string::npos) return false;
    return StringToUint64(s, &out);
  }
  if (v.isUInt64()) {
    out = v.asUInt64();
    return true;
  }
  return false;
}

// Reads at 64 bits first and then tests the range, so 4294967296 is refused whether it comes as
// number or text. The local keeps the field untouched on failure.
bool ReadU32(const Json::Value& v, uint32_t& out) {
  uint64_t wide = 0;
  if (!ReadU64(v, wide) || wide > 0xFFFFFFFFull) return false;
  out = static_cast<uint32_t>(wide);
  return true;
}

// Stricter than StringToDouble, which would take "12abc" as 12: here the whole text must be the
// number.
bool ReadDouble(const Json::Value& v, double& out) {
  if (v.isString()) {
    const std::string s = v.asString();
    // strtod skips leading white space by itself, so it has to be refused beforehand. The cast is
    // needed because isspace is undefined for negative char values.
    if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so a stale ERANGE from an earlier
    // call would refuse a good number.
    errno = 0;
    double d = std::strtod(s.c_str(), &end);
    // Comparing with the end of the string, not with a zero byte, also refuses text that has a
    // zero byte inside.
    if (end != s.c_str() + s.size() || errno == ERANGE) return false;
    out = d;
    return true;
  }
  if (v.isNumeric()) {
    out = v.asDouble();
    return true;
  }
  return false;
}

bool ReadFloat(const Json::Value& v, float& out) {
  double d = 0;
  if (!ReadDouble(v, d)) return false;
  out = static_cast<float>(d);
  return true;
}

// Builds the table entry for one member. The member's declared type selects the reader at compile
// time, so changing a type in the record changes which JSON values are accepted, with no edit to
// the table. A type without a branch of its own lands in the last one, which expects a vector of
// records; a new scalar type therefore does not compile until it gets a branch.
template <typename T, typename M>
Field<T> F(const char* key, M T::*member) {
  return {key, [member](const Json::Value& v, T& rec) {
            auto& m = rec.*member;
            using V = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<V, std::string>) return ReadText(v, m);
            else if constexpr (std::is_same_v<V, int32_t>) return ReadI32(v, m);
            else if constexpr (std::is_same_v<V, int64_t>) return ReadI64(v, m);
            else if constexpr (std::is_same_v<V, uint64_t>) return ReadU64(v, m);
            else if constexpr (std::is_same_v<V, uint32_t>) return ReadU32(v, m);
            else if constexpr (std::is_same_v<V, bool>) {
              // Only JSON true and false pass; 1 or "true" is refused.
              if (!v.isBool()) return false;
              m = v.asBool();
              return true;
            }
            else if constexpr (std::is_same_v<V, float>) return ReadFloat(v, m);
            else if constexpr (std::is_same_v<V, double>) return ReadDouble(v, m);
            else if constexpr (std::is_same_v<V, std::vector<std::string>>) {
              if (!v.isArray()) return false;
              for (const auto& e : v) {
                std::string s;
                if (!ReadText(e, s)) return false;
                // Elements are added to what the list already holds, so the record should start
                // out fresh. Elements read before a refused one stay in it.
                m.push_back(std::move(s));
              }
              return true;
            } else {
              using E = typename V::value_type;
              if (!v.isArray()) return false;
              for (const auto& e : v) {
                E element;
                // Each element starts from its default values and is read with its own type's
                // table. No error text is requested here, so the outer call names the list's key,
                // such as "holdList", and not the key inside the element.
                if (!ReadModel(e, &element)) return false;
                m.push_back(std::move(element));
              }
              return true;
            }
          }};
}

// Declared without a general definition, so a record type that lacks a specialisation fails to
// build instead of silently reading nothing. Specialisations must stand above the ReadModel
// definitions and instantiations that use them.
template <typename T>
const std::vector<Field<T>>& Fields();

// The member's spelling is the JSON key: FIELD(T, fee) becomes F("fee", &T::fee). Renaming a
// member in the header therefore changes the key that is looked up, and the old key is then
// skipped as unknown without an error.
#define FIELD(T, name) F(#name, &T::name)

template <>
const std::vector<Field<TradeAccount>>& Fields() {
  using T = TradeAccount;
  static const std::vector<Field<T>> f = {
      FIELD(T, freeMargin), FIELD(T, equity),   FIELD(T, marginRatio), FIELD(T, marginRatioWarn),
      FIELD(T, plAmount),   FIELD(T, plFeeAmount), FIELD(T, useMargin), FIELD(T, balance),
      FIELD(T, quickMargin), FIELD(T, voucherAmount)};
  return f;
}

// minMovePoint and calculatePoint stay 1 when absent, whereas in TradeProduct they stay 0.
// isClosed is text here, so a bare number is refused, while TradeProduct reads the same key as an
// integer.
template <>
const std::vector<Field<PositionHoldModelV2>>& Fields() {
  using T = PositionHoldModelV2;
  static const std::vector<Field<T>> f = {
      FIELD(T, orderId),          FIELD(T, productId),          FIELD(T, productName),
      FIELD(T, createPrice),      FIELD(T, isSell),             FIELD(T, createTime),
      FIELD(T, realTimeProfitLoss), FIELD(T, buyMoney),         FIELD(T, unitPrice),
      FIELD(T, fee),              FIELD(T, type),               FIELD(T, yk),
      FIELD(T, typeName),         FIELD(T, orderNumber),        FIELD(T, stopLoss),
      FIELD(T, stopProfit),       FIELD(T, excode),             FIELD(T, code),
      FIELD(T, unit),             FIELD(T, weight),             FIELD(T, stopProfitPoint),
      FIELD(T, stopLossPoint),    FIELD(T, minStopLoss),        FIELD(T, minStopProfit),
      FIELD(T, maxStopLoss),      FIELD(T, maxStopProfit),      FIELD(T, isDeferred),
      FIELD(T, isJuan),           FIELD(T, days),               FIELD(T, isClosed),
      FIELD(T, plFeeAmount),      FIELD(T, deferred),           FIELD(T, minMovePoint),
      FIELD(T, calculatePoint),   FIELD(T, regVoucher),         FIELD(T, isEntrust),
      FIELD(T, orderNum),         FIELD(T, changePoint),        FIELD(T, ykUnit),
      FIELD(T, copyId),           FIELD(T, copyIsClose),        FIELD(T, isSelf),
      FIELD(T, dayDeferred),      FIELD(T, pointStep),          FIELD(T, stopPlRange),
      FIELD(T, voucherMaxStopLoss), FIELD(T, voucherMaxStopProfit), FIELD(T, slType),
      FIELD(T, isVip),            FIELD(T, regVoucherCloseTime), FIELD(T, regVoucherLiveMin),
      FIELD(T, voucherType),      FIELD(T, isRegisterGive)};
  return f;
}

// holdList runs the PositionHoldModelV2 table for each element; a single refused position fails
// the whole list, and with it the funds in the same object.
template <>
const std::vector<Field<PositionHoldList>>& Fields() {
  using T = PositionHoldList;
  static const std::vector<Field<T>> f = {
      FIELD(T, freeMargin), FIELD(T, equity),        FIELD(T, marginRatio), FIELD(T, marginRatioWarn),
      FIELD(T, plAmount),   FIELD(T, plFeeAmount),   FIELD(T, useMargin),   FIELD(T, voucherProfit),
      FIELD(T, holdList),   FIELD(T, balance),       FIELD(T, voucherAmount)};
  return f;
}

// productId and orderNumber are integers here and take both 12 and "12"; the position and history
// records keep them as text and refuse a bare 12.
template <>
const std::vector<Field<EntrustHoldModel>>& Fields() {
  using T = EntrustHoldModel;
  static const std::vector<Field<T>> f = {
      FIELD(T, orderId),       FIELD(T, productId),      FIELD(T, productName),
      FIELD(T, buyMoney),      FIELD(T, unitPrice),      FIELD(T, fee),
      FIELD(T, type),          FIELD(T, typeName),       FIELD(T, orderNumber),
      FIELD(T, code),          FIELD(T, unit),           FIELD(T, ykUnit),
      FIELD(T, weight),        FIELD(T, entrustPrice),   FIELD(T, stopProfitPoint),
      FIELD(T, stopLossPoint), FIELD(T, minStopLoss),    FIELD(T, minStopProfit),
      FIELD(T, maxStopLoss),   FIELD(T, maxStopProfit),  FIELD(T, deferred),
      FIELD(T, offset),        FIELD(T, entrustTime),    FIELD(T, realTimePrice),
      FIELD(T, sell),          FIELD(T, buy),            FIELD(T, expireTime),
      FIELD(T, mp),            FIELD(T, margin),         FIELD(T, orderNum),
      FIELD(T, orderType),     FIELD(T, stopLoss),       FIELD(T, stopProfit),
      FIELD(T, yk),            FIELD(T, pointStep),      FIELD(T, calculatePoint)};
  return f;
}

// The members behind progress and the four price and step values are left out on purpose: a JSON
// member with such a name is skipped and cannot overwrite them. currectPrice has to keep its
// spelling, since that is the key being matched.
template <>
const std::vector<Field<PositionHoldModelQuick>>& Fields() {
  using T = PositionHoldModelQuick;
  static const std::vector<Field<T>> f = {
      FIELD(T, id),             FIELD(T, orderNum),        FIELD(T, contract),
      FIELD(T, contractName),   FIELD(T, amount),          FIELD(T, fee),
      FIELD(T, buyType),        FIELD(T, stopLossAmount),  FIELD(T, stopProfitAmount),
      FIELD(T, createPrice),    FIELD(T, stopLossPrice),   FIELD(T, stopProfitPrice),
      FIELD(T, createTime),     FIELD(T, currectPrice),    FIELD(T, changePoint),
      FIELD(T, aboutClose),     FIELD(T, isTest)};
  return f;
}

// Both ends are unsigned, so a negative time is refused. Their order is not checked.
template <>
const std::vector<Field<TimeRange>>& Fields() {
  using T = TimeRange;
  static const std::vector<Field<T>> f = {FIELD(T, start), FIELD(T, end)};
  return f;
}

// closeTimes goes through the TimeRange table; when it is absent the list stays empty and the read
// still succeeds.
template <>
const std::vector<Field<TradeSymbol>>& Fields() {
  using T = TradeSymbol;
  static const std::vector<Field<T>> f = {FIELD(T, code),    FIELD(T, name),   FIELD(T, plSymbol),
                                          FIELD(T, reverse), FIELD(T, onePip), FIELD(T, closeTimes)};
  return f;
}

template <>
const std::vector<Field<TradeProductSpec>>& Fields() {
  using T = TradeProductSpec;
  static const std::vector<Field<T>> f = {
      FIELD(T, id),           FIELD(T, weight),       FIELD(T, price),
      FIELD(T, yk),           FIELD(T, sxf),          FIELD(T, minSl),
      FIELD(T, maxSl),        FIELD(T, minSp),        FIELD(T, maxSp),
      FIELD(T, deferred),     FIELD(T, vmsl),         FIELD(T, vmsp),
      FIELD(T, vdsl),         FIELD(T, vdsp),         FIELD(T, sxfDiscount),
      FIELD(T, noviceVoucherPointSp), FIELD(T, noviceVoucherPointSl),
      FIELD(T, noviceVoucher4actPointSp), FIELD(T, noviceVoucherMaxAmount),
      FIELD(T, noviceVoucherMaxNumber)};
  return f;
}

template <>
const std::vector<Field<TradeProduct>>& Fields() {
  using T = TradeProduct;
  static const std::vector<Field<T>> f = {
      FIELD(T, code),          FIELD(T, name),             FIELD(T, unit),
      FIELD(T, ykUnit),        FIELD(T, buyRate),          FIELD(T, isClosed),
      FIELD(T, minMovePoint),  FIELD(T, calculatePoint),   FIELD(T, entrustOffset),
      FIELD(T, entrustMinOffset), FIELD(T, pointStep),     FIELD(T, typeName),
      FIELD(T, typeId),        FIELD(T, mp),               FIELD(T, sell),
      FIELD(T, buy),           FIELD(T, margin),           FIELD(T, specs)};
  return f;
}

// goods has no entry, since it is a pointer that JSON cannot supply. amounts is a list of texts:
// ["10","20"] is read, while [10,20] fails the product.
template <>
const std::vector<Field<QuickProduct>>& Fields() {
  using T = QuickProduct;
  static const std::vector<Field<T>> f = {
      FIELD(T, excode),       FIELD(T, contract),       FIELD(T, name),          FIELD(T, isClosed),
      FIELD(T, sell),         FIELD(T, stopLossPoint),  FIELD(T, stopProfitPoint), FIELD(T, pointStep),
      FIELD(T, calculatePoint), FIELD(T, profitRate),   FIELD(T, minAmount),     FIELD(T, maxAmount),
      FIELD(T, defaultAmount), FIELD(T, amounts),       FIELD(T, startTime),     FIELD(T, endTime),
      FIELD(T, orderCount),   FIELD(T, icon)};
  return f;
}

// closeType is an integer here but text in PositionHistoryModel, so the two histories accept
// different JSON for the same key.
template <>
const std::vector<Field<QuickHistoryModel>>& Fields() {
  using T = QuickHistoryModel;
  static const std::vector<Field<T>> f = {
      FIELD(T, compensateAmount), FIELD(T, compensateStatus), FIELD(T, id),          FIELD(T, orderNum),
      FIELD(T, contract),         FIELD(T, contractName),     FIELD(T, amount),      FIELD(T, fee),
      FIELD(T, createPrice),      FIELD(T, closePrice),       FIELD(T, buyType),     FIELD(T, closeType),
      FIELD(T, stopLossPrice),    FIELD(T, stopProfitPrice),  FIELD(T, profitLoss),  FIELD(T, createTime),
      FIELD(T, closeTime),        FIELD(T, isTest)};
  return f;
}

template <>
const std::vector<Field<PagerManager>>& Fields() {
  using T = PagerManager;
  static const std::vector<Field<T>> f = {FIELD(T, currentPage), FIELD(T, totalPage), FIELD(T, firstResult),
                                          FIELD(T, totalResults), FIELD(T, results)};
  return f;
}

// isJuan is text here and an integer in PositionHoldModelV2: a bare 1 is refused here and accepted
// there.
template <>
const std::vector<Field<PositionHistoryModel>>& Fields() {
  using T = PositionHistoryModel;
  static const std::vector<Field<T>> f = {
      FIELD(T, amount),       FIELD(T, buyMethod),    FIELD(T, closePrice),  FIELD(T, closeTime),
      FIELD(T, closeType),    FIELD(T, copyId),       FIELD(T, couponAmount), FIELD(T, createPrice),
      FIELD(T, createTime),   FIELD(T, days),         FIELD(T, deferred),    FIELD(T, exchangeId),
      FIELD(T, isEntrust),    FIELD(T, isJuan),       FIELD(T, isProfit),    FIELD(T, isSelf),
      FIELD(T, openType),     FIELD(T, orderId),      FIELD(T, orderNum),    FIELD(T, orderNumber),
      FIELD(T, plFeeAmount),  FIELD(T, productId),    FIELD(T, productName), FIELD(T, productPrice),
      FIELD(T, profitLoss),   FIELD(T, regVoucher),   FIELD(T, slType),      FIELD(T, stopLoss),
      FIELD(T, stopLossPoint), FIELD(T, fee),         FIELD(T, stopProfit),  FIELD(T, stopProfitPoint),
      FIELD(T, type),         FIELD(T, typeName),     FIELD(T, unit),        FIELD(T, weight),
      FIELD(T, copyIsClose)};
  return f;
}

template <>
const std::vector<Field<PositionHistoryList>>& Fields() {
  using T = PositionHistoryList;
  static const std::vector<Field<T>> f = {FIELD(T, profitLoss), FIELD(T, orderCount), FIELD(T, plFeeAmount),
                                          FIELD(T, voucherAmount), FIELD(T, orders)};
  return f;
}

// orderType is 64 bits wide here and 32 in EntrustHoldModel, so a value beyond 32 bits is read
// here but fails there.
template <>
const std::vector<Field<EntrustHistoryModel>>& Fields() {
  using T = EntrustHistoryModel;
  static const std::vector<Field<T>> f = {
      FIELD(T, orderId),      FIELD(T, productId),    FIELD(T, productName),   FIELD(T, buyMoney),
      FIELD(T, unitPrice),    FIELD(T, fee),          FIELD(T, type),          FIELD(T, typeName),
      FIELD(T, orderNumber),  FIELD(T, code),         FIELD(T, unit),          FIELD(T, weight),
      FIELD(T, entrustPrice), FIELD(T, openPrice),    FIELD(T, stopProfitPoint), FIELD(T, stopLossPoint),
      FIELD(T, status),       FIELD(T, statusStr),    FIELD(T, failReason),    FIELD(T, openTime),
      FIELD(T, entrustTime),  FIELD(T, deferred),     FIELD(T, offset),        FIELD(T, historyTime),
      FIELD(T, expireTime),   FIELD(T, orderNum),     FIELD(T, orderType),     FIELD(T, pointStep),
      FIELD(T, calculatePoint), FIELD(T, stopLoss),   FIELD(T, stopProfit)};
  return f;
}

// total is stored as sent and not compared with the number of elements in list.
template <>
const std::vector<Field<EntrustHistoryList>>& Fields() {
  using T = EntrustHistoryList;
  static const std::vector<Field<T>> f = {FIELD(T, total), FIELD(T, list)};
  return f;
}

#undef FIELD

}  // namespace

// The loop runs over the JSON members, not over the table, which is why absent fields keep their
// values and unknown names cost only a search. out must not be null; error may be.
template <typename T>
bool ReadModel(const Json::Value& value, T* out, std::string* error) {
  if (!value.isObject()) {
    if (error) *error = "not an object";
    return false;
  }
  const auto& fields = Fields<T>();
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string key = it.name();
    for (const auto& field : fields) {
      if (key != field.key) continue;
      // Stops at the first refused value. jsoncpp iterates members in name order, so with two bad
      // members the error names the one that sorts first, and fields sorting after it are not
      // read.
      if (!field.read(*it, *out)) {
        if (error) *error = "bad value for \"" + key + "\"";
        return false;
      }
      break;
    }
  }
  return true;
}

// The parsed text passes the same object check, so text holding an array or a plain value fails
// with "not an object".
template <typename T>
bool ReadModel(const std::string& json, T* out, std::string* error) {
  return ReadModel(ParseJson(json), out, error);
}

// The template bodies live in this source file, so other files can link only against the types
// listed below, in both overloads. A new record needs its struct, a Fields specialisation and a
// line here.
#define INSTANTIATE(T)                                                     \
  template bool ReadModel<T>(const Json::Value&, T*, std::string*);        \
  template bool ReadModel<T>(const std::string&, T*, std::string*);
INSTANTIATE(TradeAccount)
INSTANTIATE(PositionHoldList)
INSTANTIATE(PositionHoldModelV2)
INSTANTIATE(EntrustHoldModel)
INSTANTIATE(PositionHoldModelQuick)
INSTANTIATE(TradeSymbol)
INSTANTIATE(TimeRange)
INSTANTIATE(TradeProduct)
INSTANTIATE(TradeProductSpec)
INSTANTIATE(QuickProduct)
INSTANTIATE(PagerManager)
INSTANTIATE(QuickHistoryModel)
INSTANTIATE(PositionHistoryModel)
INSTANTIATE(PositionHistoryList)
INSTANTIATE(EntrustHistoryModel)
INSTANTIATE(EntrustHistoryList)
#undef INSTANTIATE
