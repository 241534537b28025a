/*
 * Reads the server's wallet reply and voucher history pages into plain records, and works out
 * which vouchers apply to a contract and how much they are worth. A wallet reply passes through
 * one MemberReader, whose failure flag is shared by the per-record functions and checked once at
 * the end, so the caller gets a complete WalletContents or none. History pages go through
 * RowReader and ReadPage, which have different conversion rules and refuse a page at its first bad
 * row. The remaining functions work on records already read: they match contract codes, sum
 * spendable amounts and filter the list for display.
 */
#include "base/VoucherModels.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/NumberUtil.h"
#include "base/StrCoding.h"
#include "base/TimeUtil.h"

namespace {

// Reads members by the wallet reply's rules and remembers whether any member had a kind its
// field cannot take; an absent member leaves the field's default.
class MemberReader {
 public:
  bool ok() const { return ok_; }

  // A number or truth value is accepted and turned into text, and null empties the target. An
  // absent member differs from null: it keeps whatever default the caller put there. An array or
  // object marks the reading as failed.
  void Text(const Json::Value& obj, const char* key, std::string* out) {
    if (!obj.isMember(key)) return;
    const Json::Value& v = obj[key];
    switch (v.type()) {
      case Json::stringValue: *out = v.asString(); return;
      case Json::intValue: *out = std::to_string(v.asInt64()); return;
      case Json::uintValue: *out = std::to_string(v.asUInt64()); return;
      case Json::realValue: *out = Real(v.asDouble()); return;
      case Json::booleanValue: *out = v.asBool() ? "true" : "false"; return;
      case Json::nullValue: out->clear(); return;
      default: ok_ = false;
    }
  }
  void Text(const Json::Value& obj, const char* key, std::u16string* out) {
    // Starts from the present value so that a default such as u"0" survives an absent member;
    // starting from empty text would erase it.
    std::string text = Utf16ToUtf8(*out);
    Text(obj, key, &text);
    *out = Utf8ToUtf16(text);
  }

  void Number(const Json::Value& obj, const char* key, uint64_t* out) {
    if (!obj.isMember(key)) return;
    const Json::Value& v = obj[key];
    if (v.isNull() || v.isBool()) {
      *out = v.isBool() && v.asBool() ? 1 : 0;
    } else if (v.isUInt64()) {
      *out = v.asUInt64();
    } else if (v.isDouble() && !v.isIntegral()) {
      // Reached by numbers with a fraction or too large for the integer branch. The range test
      // must come before the cast, which is undefined outside it; 1500.75 is cut to 1500.
      const double d = v.asDouble();
      if (std::isfinite(d) && d >= 0 && d < 18446744073709551616.0) {
        *out = static_cast<uint64_t>(d);
      } else {
        ok_ = false;
      }
    } else {
      ok_ = false;  // negative, a string, an array or an object
    }
  }
  void Number(const Json::Value& obj, const char* key, int32_t* out) {
    if (!obj.isMember(key)) return;
    const Json::Value& v = obj[key];
    if (v.isNull() || v.isBool()) {
      *out = v.isBool() && v.asBool() ? 1 : 0;
    } else if (v.isInt()) {
      *out = v.asInt();
    } else if (v.isDouble() && !v.isIntegral()) {
      const double d = v.asDouble();
      // The cast cuts toward zero, so the lower bound lies one below the smallest int32:
      // -2147483648.5 still becomes -2147483648. A whole number out of range, such as 3000000000,
      // fails in the last branch.
      if (std::isfinite(d) && d > -2147483649.0 && d < 2147483648.0) {
        *out = static_cast<int32_t>(d);
      } else {
        ok_ = false;
      }
    } else {
      ok_ = false;
    }
  }
  // A number counts as true when it is not zero. Text is refused here, even "true".
  void Truth(const Json::Value& obj, const char* key, bool* out) {
    if (!obj.isMember(key)) return;
    const Json::Value& v = obj[key];
    if (v.isNull() || v.isBool()) {
      *out = v.isBool() && v.asBool();
    } else if (v.isNumeric()) {
      *out = v.asDouble() != 0;
    } else {
      ok_ = false;
    }
  }
  // The member must be an object (or absent or null, read as no members).
  const Json::Value& Object(const Json::Value& obj, const char* key) {
    const Json::Value& v = obj.isMember(key) ? obj[key] : Json::Value::nullSingleton();
    if (!v.isNull() && !v.isObject()) ok_ = false;
    return v.isObject() ? v : Empty();
  }
  // Elements of an array member; none when it is absent or not an array. An element that is not
  // an object fails the reading.
  std::vector<const Json::Value*> Objects(const Json::Value& obj, const char* key) {
    // The pointers lead into the reply itself: they hold only while it lives unchanged.
    std::vector<const Json::Value*> out;
    const Json::Value& v = obj.isMember(key) ? obj[key] : Json::Value::nullSingleton();
    if (!v.isArray()) return out;
    for (const Json::Value& e : v) {
      if (!e.isObject()) {
        ok_ = false;
        return {};
      }
      out.push_back(&e);
    }
    return out;
  }

 private:
  static const Json::Value& Empty() {
    static const Json::Value empty(Json::objectValue);
    return empty;
  }
  // 17 significant digits, and ".0" when that reads as a whole number.
  static std::string Real(double d) {
    char text[40];
    // 0.5 stays "0.5" and a real 100 becomes "100.0". At 17 digits a double survives the way to
    // text and back, but 0.1 shows as "0.10000000000000001".
    std::snprintf(text, sizeof text, "%.*g", 17, d);
    std::string s = text;
    if (std::isfinite(d) && s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
  }

  // Once false it stays false, so one check after the last member covers the whole reply.
  bool ok_ = true;
};

// A date without its year is read as this year's: the year is given outside it.
std::string ShortTime(uint64_t t) { return FormatDateTimeNearNow(static_cast<int64_t>(t)); }

RegVoucherModel ReadRegVoucher(MemberReader& r, const Json::Value& e) {
  RegVoucherModel v;
  r.Text(e, "voucherId", &v.voucherId);
  r.Text(e, "amount", &v.amount);
  r.Number(e, "endTime", &v.endTime);
  // Must follow the reading of endTime, from which the text is made.
  v.endTimeText = Utf8ToUtf16(ShortTime(v.endTime));
  r.Text(e, "link", &v.link);
  r.Text(e, "remark", &v.remark);
  r.Number(e, "startTime", &v.startTime);
  r.Number(e, "status", &v.status);
  r.Number(e, "voucherType", &v.voucherType);
  int32_t newIcon = 0;
  r.Number(e, "isNewIcon", &newIcon);
  v.isNewIcon = newIcon == 1;
  r.Number(e, "activeStartTime", &v.activeStartTime);
  r.Number(e, "activeEndTime", &v.activeEndTime);
  return v;
}

VoucherModel ReadNormalCredit(MemberReader& r, const Json::Value& e, const VoucherTextFormat& format) {
  VoucherModel v;
  // Set before reading, so that amounts missing from the reply show as 0 instead of an empty text.
  v.amount = u"0";
  v.creditAmount = u"0";
  v.waitReceiveAmount = u"0";
  v.recentExpireAmount = u"0";
  if (e.isMember("voucherId")) {
    r.Number(e, "voucherId", &v.voucherIdValue);
    v.voucherId = std::to_string(v.voucherIdValue);
  }
  // The names cross here: the reply's "normalAmount" fills amount, which VoucherValue counts,
  // while its "amount" fills creditAmount, which decides inUse.
  r.Text(e, "normalAmount", &v.amount);
  r.Text(e, "amount", &v.creditAmount);
  r.Text(e, "waitReceiveAmount", &v.waitReceiveAmount);
  r.Text(e, "recentExpireAmount", &v.recentExpireAmount);
  r.Number(e, "recentExpire", &v.expireDate);
  // Compared as text: a JSON integer 0 arrives here as "0", and a null as empty text.
  v.inUse = !v.creditAmount.empty() && v.creditAmount != u"0";
  if (v.inUse) v.expireText = format(u"3_26", {Utf16ToUtf8(v.recentExpireAmount), ShortTime(v.expireDate)});
  return v;
}

VoucherModel ReadLimitCredit(MemberReader& r, const Json::Value& e, const VoucherTextFormat& format) {
  VoucherModel v;
  if (e.isMember("voucherId")) {
    r.Number(e, "voucherId", &v.voucherIdValue);
    v.voucherId = std::to_string(v.voucherIdValue);
  }
  r.Text(e, "amount", &v.amount);
  r.Text(e, "title", &v.title);
  r.Text(e, "remark", &v.remark);
  r.Number(e, "expireDate", &v.expireDate);
  r.Number(e, "beginDate", &v.beginDate);
  r.Text(e, "contracts", &v.contracts);
  r.Truth(e, "inUseTime", &v.inUse);
  // Read at 64 bits and then reduced to the low 32, so a large id does not fail the reply:
  // 4294967297 becomes 1. A negative one is still refused.
  uint64_t typeId = 0;
  r.Number(e, "typeId", &typeId);
  v.typeId = static_cast<int32_t>(static_cast<uint32_t>(typeId));
  // A credit in use shows just its end; one that is not shows both its beginning and its end.
  v.expireText = v.inUse ? format(u"14_36", {ShortTime(v.expireDate)})
                         : format(u"3_27", {ShortTime(v.beginDate), ShortTime(v.expireDate)});
  return v;
}

ActivityCreditModel ReadActivityCredit(MemberReader& r, const Json::Value& e, const VoucherTextFormat& format) {
  ActivityCreditModel a;
  r.Number(e, "rechargeVoucherId", &a.rechargeVoucherId);
  r.Text(e, "packageId", &a.packageId);
  r.Text(e, "title", &a.title);
  r.Text(e, "amount", &a.amount);
  r.Text(e, "remark", &a.remark);
  r.Text(e, "link", &a.link);
  r.Text(e, "currency", &a.currency);
  r.Number(e, "expireDate", &a.expireDate);
  // Needs expireDate, so it comes after the reads.
  a.expireText = format(u"14_36", {ShortTime(a.expireDate)});
  return a;
}

MoreCreditModel ReadMoreCredit(MemberReader& r, const Json::Value& e) {
  MoreCreditModel m;
  r.Text(e, "activityName", &m.activityName);
  r.Text(e, "link", &m.link);
  r.Text(e, "backgroundImage", &m.backgroundImage);
  r.Text(e, "backgroundColor", &m.backgroundColor);
  r.Number(e, "id", &m.id);
  return m;
}

// History rows: texts must be JSON strings; numbers take JSON numbers or decimal texts.
class RowReader {
 public:
  bool ok() const { return ok_; }
  // Stricter than MemberReader: a number in a text field fails the row. Null leaves the field as
  // it was.
  void Text(const Json::Value& v, std::string* out) {
    if (v.isString()) {
      *out = v.asString();
    } else if (!v.isNull()) {
      ok_ = false;
    }
  }
  template <class Int>
  void Number(const Json::Value& v, Int* out) {
    if (v.isNull() || v.isBool()) {
      *out = v.isBool() && v.asBool() ? 1 : 0;
    } else if (v.isIntegral() && v.isInt64()) {
      *out = static_cast<Int>(v.asInt64());
    } else if (v.isDouble() && !v.isIntegral()) {
      const double d = v.asDouble();
      // The bounds lie just inside the int64 range of about 9.22e18, clear of the rounding of
      // doubles near its ends.
      if (std::isfinite(d) && d > -9.2e18 && d < 9.2e18) {
        *out = static_cast<Int>(d);
      } else {
        ok_ = false;
      }
    } else if (v.isString()) {
      *out = static_cast<Int>(FromText(v.asString()));
    } else {
      ok_ = false;
    }
  }

 private:
  // "true" in any letter case is 1; otherwise the leading decimal digits (0 without any).
  static int64_t FromText(const std::string& s) {
    std::string lower = s;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "true") return 1;
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int64_t n = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
      // Stops before n * 10 + 9 could overflow and answers the limit of the sign instead. Text
      // after the digits is ignored: "-12abc" gives -12 and "12.9" gives 12.
      if (n > (std::numeric_limits<int64_t>::max() - 9) / 10) return negative ? std::numeric_limits<int64_t>::min()
                                                                              : std::numeric_limits<int64_t>::max();
      n = n * 10 + (s[i] - '0');
    }
    return negative ? -n : n;
  }

  bool ok_ = true;
};

// An empty array is a valid page without rows, while nullopt means the page could not be read. The
// callback gets each member a row has and ignores names it does not know; fields without a member
// keep their defaults.
template <class Row, class Fill>
std::optional<std::vector<Row>> ReadPage(const Json::Value& data, Fill fill) {
  if (!data.isArray()) return std::nullopt;
  std::vector<Row> rows;
  RowReader r;
  for (const Json::Value& e : data) {
    if (!e.isObject()) return std::nullopt;
    Row row;
    for (const std::string& name : e.getMemberNames()) fill(r, name, e[name], row);
    if (!r.ok()) return std::nullopt;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

bool VoucherHolds(const std::string& contracts, const std::string& code) {
  // A voucher that names no contracts holds for every code.
  if (contracts.empty()) return true;
  size_t start = 0;
  // The bound includes the size itself: a list ending in a comma gives one last empty piece, which
  // matches nothing, and then start passes the size and ends the loop.
  while (start <= contracts.size()) {
    size_t end = contracts.find(',', start);
    if (end == std::string::npos) end = contracts.size();
    std::string one = contracts.substr(start, end - start);
    // Blanks around a piece are dropped, so "GOLD, OIL" holds "OIL". A piece of blanks becomes
    // empty: the first erase clears it, and npos + 1 wraps to 0 in the second.
    one.erase(0, one.find_first_not_of(' '));
    one.erase(one.find_last_not_of(' ') + 1);
    if (!one.empty() && one == code) return true;
    start = end + 1;
  }
  return false;
}

// Text that is no number, a value that is not finite and a negative one each count as 0, so a bad
// amount cannot lower or spoil a sum.
double VoucherValue(const VoucherModel& v) {
  double value = 0;
  return StringToDouble(Utf16ToUtf8(v.amount), &value) && std::isfinite(value) && value > 0 ? value : 0;
}

// An empty code asks about no particular contract, so being in use is then enough.
bool VoucherPays(const VoucherModel& v, const std::string& code) {
  return v.inUse && (code.empty() || VoucherHolds(v.contracts, code));
}

double SpendableVoucherAmount(const std::vector<VoucherModel>& credits, const std::string& code) {
  double sum = 0;
  for (const VoucherModel& v : credits)
    if (VoucherPays(v, code)) sum += VoucherValue(v);
  // Rounds to two decimals to remove binary remainders: 0.1 + 0.2 sums to 0.30000000000000004 and
  // comes out as 0.3.
  return std::round(sum * 100) / 100;
}

// The limited credits come first and the normal credit last; it is added even when it is not in
// use, so the list has at least one entry.
std::vector<VoucherModel> WalletContents::CreditList() const {
  std::vector<VoucherModel> list = limitCredits;
  list.push_back(normalCredit);
  return list;
}

// Everything is read into a local record and moved out after the check, so on failure the caller's
// contents stay as they were. A list member that is absent or no array gives an empty list, but
// one bad element fails the whole reply.
bool ReadWalletReply(const Json::Value& data, const VoucherTextFormat& format, WalletContents* out) {
  if (!data.isObject()) return false;
  MemberReader r;
  WalletContents w;
  w.rulesUrl = u"0";
  r.Text(data, "useCreditLink", &w.rulesUrl);
  for (const Json::Value* e : r.Objects(data, "regVouchers")) w.regVouchers.push_back(ReadRegVoucher(r, *e));
  w.normalCredit = ReadNormalCredit(r, r.Object(data, "normalCredit"), format);
  for (const Json::Value* e : r.Objects(data, "limitCredits")) w.limitCredits.push_back(ReadLimitCredit(r, *e, format));
  for (const Json::Value* e : r.Objects(data, "activityCredits"))
    w.activityCredits.push_back(ReadActivityCredit(r, *e, format));
  for (const Json::Value* e : r.Objects(data, "moreCredits")) w.moreCredits.push_back(ReadMoreCredit(r, *e));
  if (!r.ok()) return false;
  *out = std::move(w);
  return true;
}

// Amounts and type must be JSON texts, while status and the times may also come as decimal text:
// "4" is read as 4.
std::optional<std::vector<HistoryInModel>> ReadHistoryInPage(const Json::Value& data) {
  return ReadPage<HistoryInModel>(data, [](RowReader& r, const std::string& name, const Json::Value& v,
                                           HistoryInModel& row) {
    if (name == "availableAmount") r.Text(v, &row.availableAmount);
    if (name == "amount") r.Text(v, &row.amount);
    if (name == "expireAmount") r.Text(v, &row.expireAmount);
    if (name == "type") r.Text(v, &row.type);
    if (name == "status") r.Number(v, &row.status);
    if (name == "beginTime") r.Number(v, &row.beginTime);
    if (name == "endTime") r.Number(v, &row.endTime);
  });
}

// Prices, amounts and buyType stay as the texts received; useTime is the one field converted to a
// number.
std::optional<std::vector<HistoryUsedModel>> ReadHistoryUsedPage(const Json::Value& data) {
  return ReadPage<HistoryUsedModel>(data, [](RowReader& r, const std::string& name, const Json::Value& v,
                                             HistoryUsedModel& row) {
    if (name == "contactCode") r.Text(v, &row.contactCode);
    if (name == "productPrice") r.Text(v, &row.productPrice);
    if (name == "usedAmount") r.Text(v, &row.usedAmount);
    if (name == "pl") r.Text(v, &row.pl);
    if (name == "buyType") r.Text(v, &row.buyType);
    if (name == "useTime") r.Number(v, &row.useTime);
  });
}

// The result holds copies, so later changes to the given list do not reach it.
std::vector<RegVoucherModel> ShownRegVouchers(const std::vector<RegVoucherModel>& list) {
  std::vector<RegVoucherModel> shown;
  for (const RegVoucherModel& v : list)
    if (v.status == 1 || v.status == 4 || v.status == 5 || v.status == 100) shown.push_back(v);
  return shown;
}
