// The records in which the program carries a trader's vouchers and the wallet's offers and
// histories, and the reading of the wallet reply ("/api/user/voucher/wallet/v2") and of the
// history pages into them. Order entry, the wallet window and the novice pop-ups read the same
// records; the settings store keeps the two voucher lists (base/UserDataMgr.h).
//
// Plain values, copied member by member. Texts shown on screen are UTF-16, the rest UTF-8.
// Readers are pure and thread-agnostic; they answer false on a reply they cannot read whole and
// then leave their output untouched, so a bad reply never leaves half-replaced lists behind.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A registration (trial) voucher: one element of "regVouchers" or of the voucher list.
struct RegVoucherModel {
  std::u16string title;
  std::u16string voucherId;
  std::u16string amount;       // shown after "$"
  std::u16string endTimeText;  // endTime as "%d/%m %H:%M"
  std::u16string link;
  std::u16string remark;
  uint64_t startTime = 0;  // seconds, or milliseconds above 10^12
  uint64_t endTime = 0;
  int32_t status = 0;  // 1 usable, 4 and 5 shown with their own looks, 100 used
  int32_t voucherType = 0;
  bool isNewIcon = false;
  uint64_t activeStartTime = 0;
  uint64_t activeEndTime = 0;
};

// A credit voucher that an order can spend: the normal credit or a limit credit.
struct VoucherModel {
  std::string voucherId;  // decimal text of voucherIdValue; the picker keys its choice by it
  std::u16string amount;
  std::u16string creditAmount;       // normal credit: what is available now
  std::u16string waitReceiveAmount;  // normal credit: waiting to be collected
  std::u16string title;              // empty for the normal credit
  std::u16string remark;
  std::u16string expireText;
  std::u16string recentExpireAmount;  // normal credit: what expires soon
  // Limit credit: inside its validity, it can pay an order. Normal credit: there is credit (and
  // an expiring-credit line was made).
  bool inUse = false;
  uint64_t expireDate = 0;
  uint64_t beginDate = 0;
  std::string contracts;  // comma-separated instrument codes; empty: any
  bool selected = true;   // the picker's check state
  int32_t typeId = -1;
  uint64_t voucherIdValue = 0;
};

// A recharge offer of the wallet ("activityCredits").
struct ActivityCreditModel {
  uint64_t rechargeVoucherId = 0;
  std::string packageId;
  std::u16string title;
  std::u16string amount;
  std::u16string remark;
  std::u16string link;
  std::u16string expireText;
  std::string currency;
  uint64_t expireDate = 0;
};

// A further offer of the wallet ("moreCredits").
struct MoreCreditModel {
  std::u16string activityName;
  std::string link;             // a web address or an in-app page name
  std::string backgroundImage;  // address of the offer's picture
  std::u16string backgroundColor;  // colour of the offer's title, as the server writes it
  uint64_t id = 0;
};

// One row of the received-voucher history.
struct HistoryInModel {
  std::string availableAmount;
  std::string amount;
  std::string expireAmount;
  std::string type;
  int32_t status = 0;  // 3: expired
  int64_t beginTime = 0;
  int64_t endTime = 0;
};

// One row of the used-voucher history.
struct HistoryUsedModel {
  std::string contactCode;
  std::string productPrice;
  std::string usedAmount;
  std::string pl;
  std::string buyType;
  int64_t useTime = 0;
};

// What one wallet reply holds.
struct WalletContents {
  std::u16string rulesUrl;  // "useCreditLink"
  std::vector<RegVoucherModel> regVouchers;
  VoucherModel normalCredit;
  std::vector<VoucherModel> limitCredits;
  std::vector<ActivityCreditModel> activityCredits;
  std::vector<MoreCreditModel> moreCredits;

  // What order entry spends from: the limit credits in order, then the normal credit.
  std::vector<VoucherModel> CreditList() const;
};

// True when the comma-separated contract list is empty or names the code whole ("XAUUSD" does not
// hold "AUUSD").
bool VoucherHolds(const std::string& contracts, const std::string& code);
// The voucher's amount as a number; 0 when it is none or not above 0.
double VoucherValue(const VoucherModel& v);
// The voucher can pay a fee now: it is in use and holds the code (any code when code is empty).
bool VoucherPays(const VoucherModel& v, const std::string& code);
// What the credit vouchers can pay now for the code, or on any instrument when the code is empty,
// to the cent. Every window that tells a trader what the vouchers are worth tells this figure.
double SpendableVoucherAmount(const std::vector<VoucherModel>& credits, const std::string& code);

// Fills a language table's text: the id's translation with "&value&", "&value2&", ... replaced
// by the UTF-8 values in order.
using VoucherTextFormat = std::function<std::u16string(std::u16string_view id, const std::vector<std::string>& values)>;

// Reads the "data" of a wallet reply. False, with out untouched, when a member has a kind its
// field cannot take (a string where a number belongs, an element that is not an object, ...).
bool ReadWalletReply(const Json::Value& data, const VoucherTextFormat& format, WalletContents* out);

// The rows of one history page (the reply's "data": an array of objects); nothing when the page
// cannot be read whole. Members of other names are skipped; missing ones keep their defaults.
std::optional<std::vector<HistoryInModel>> ReadHistoryInPage(const Json::Value& data);
std::optional<std::vector<HistoryUsedModel>> ReadHistoryUsedPage(const Json::Value& data);

// The registration vouchers the wallet shows (status 1, 4, 5 or 100), in order.
std::vector<RegVoucherModel> ShownRegVouchers(const std::vector<RegVoucherModel>& list);
