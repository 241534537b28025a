// The display texts of holdings, histories and funds: one getter per shown value, so that every
// list cell, label and tip writes money, dates, directions and units the same way. Money is the
// server's text with "$" in front (after a leading "-"); an absent value shows "-". Direction
// getters return the text id ("3_4" buy, "3_5" sell) for the caller to translate; units are
// translated here. Records of the broker carry type "1" for a buy and "2" for a sell; quick-trade
// records carry buyType 1 for down (sell) and 2 for up (buy). Pure functions of the record; user-interface thread (they read the
// translator).
#pragma once

#include <string>

#include "base/ReplyModels.h"
#include "base/UserDataModels.h"

namespace holding_text {

// The rules themselves, for callers with a text of their own.
std::wstring Money(const std::string& text);          // "12.5" -> "$12.5", "-12.5" -> "-$12.5", "" -> "$"
std::wstring MoneyOrDash(const std::string& text);    // "" -> "-"
std::wstring DollarPrefix(const std::string& text);   // "$" + text whatever its sign
std::wstring DashWhenEmpty(const std::string& text);
std::wstring Direction(const std::string& type);      // "2" -> "3_5" (sell), else "3_4" (buy)
std::wstring QuickDirection(int buyType);             // 1 -> "3_5" (down), else "3_4"
// The skin of the direction icon: "skn_icon_sell" or "skn_icon_buy".
const wchar_t* DirectionSkin(const std::string& type);
std::wstring WithUnit(const std::string& text, const wchar_t* unitId);  // "text unit"
std::wstring CountWithUnit(int count, const wchar_t* unitId);          // "%d unit"
// The lots a holding stands for: the volume option's lots per unit times the units, with at
// least two decimals; the word "lot" agrees with the number, another unit is shown as sent.
std::wstring VolumeText(const std::string& weight, const std::string& units, const std::string& unit);
std::wstring Date(int64_t time);

// Funds.
std::wstring FreeMarginText(const TradeAccount& a);
std::wstring EquityText(const TradeAccount& a);
std::wstring PlAmountText(const TradeAccount& a);
std::wstring PlFeeAmountText(const TradeAccount& a);
std::wstring UseMarginText(const TradeAccount& a);
std::wstring VoucherAmountText(const TradeAccount& a);
std::wstring MarginRatioText(const TradeAccount& a);
std::wstring BalanceText(const TradeAccount& a);
std::wstring QuickMarginText(const TradeAccount& a);  // "$0" when empty

// Open positions.
std::wstring ProductNameText(const PositionHoldModelV2& p);
// "-" for "-", "$0.00" for a voucher-funded loss, else money.
std::wstring ProfitLossText(const PositionHoldModelV2& p);
std::wstring ChangePointText(const PositionHoldModelV2& p);
std::wstring TypeText(const PositionHoldModelV2& p);
std::wstring OrderNumberText(const PositionHoldModelV2& p);  // the units of the volume option
std::wstring UnitPriceText(const PositionHoldModelV2& p);
std::wstring BuyMoneyText(const PositionHoldModelV2& p);
std::wstring CreatePriceText(const PositionHoldModelV2& p);
std::wstring CreateTimeText(const PositionHoldModelV2& p);
std::wstring StopLossText(const PositionHoldModelV2& p);    // "-" without a stop-loss distance
std::wstring StopProfitText(const PositionHoldModelV2& p);  // "-" without a take-profit distance
std::wstring DeferredText(const PositionHoldModelV2& p);
std::wstring FeeText(const PositionHoldModelV2& p);
std::wstring WeightText(const PositionHoldModelV2& p);  // VolumeText of the whole position
std::wstring OrderNumText(const PositionHoldModelV2& p);
bool IsVoucherLoss(const PositionHoldModelV2& p);

// Quick-trade positions.
std::wstring ContractNameText(const PositionHoldModelQuick& p);
// What an expiry at the price now pays, by the money rule: the win ahead of the opening price,
// the stake lost behind it, "$0.00" at it (the stake comes back).
std::wstring OutcomeAmountText(const PositionHoldModelQuick& p);
std::wstring ChangePointText(const PositionHoldModelQuick& p);
std::wstring BuyTypeText(const PositionHoldModelQuick& p);
std::wstring StopLossPriceText(const PositionHoldModelQuick& p);
std::wstring StopProfitPriceText(const PositionHoldModelQuick& p);
std::wstring CreatePriceText(const PositionHoldModelQuick& p);
std::wstring CreateTimeText(const PositionHoldModelQuick& p);
std::wstring AmountText(const PositionHoldModelQuick& p);
std::wstring OrderNumText(const PositionHoldModelQuick& p);
inline bool IsVoucherLoss(const PositionHoldModelQuick&) { return false; }

// Pending orders.
std::wstring ProductNameText(const EntrustHoldModel& o);
std::wstring TypeText(const EntrustHoldModel& o);
std::wstring OrderNumberText(const EntrustHoldModel& o);
std::wstring BuyMoneyText(const EntrustHoldModel& o);
std::wstring UnitPriceText(const EntrustHoldModel& o);
std::wstring EntrustPriceText(const EntrustHoldModel& o);
std::wstring EntrustTimeText(const EntrustHoldModel& o);
std::wstring StopLossText(const EntrustHoldModel& o);
std::wstring StopProfitText(const EntrustHoldModel& o);
std::wstring ExpireTimeText(const EntrustHoldModel& o);
std::wstring FeeText(const EntrustHoldModel& o);
std::wstring WeightText(const EntrustHoldModel& o);
std::wstring OrderNumText(const EntrustHoldModel& o);

// Closed positions.
std::wstring ProductNameText(const PositionHistoryModel& h);
std::wstring ProfitLossText(const PositionHistoryModel& h);
std::wstring TypeText(const PositionHistoryModel& h);
std::wstring OrderNumberText(const PositionHistoryModel& h);
std::wstring ProductPriceText(const PositionHistoryModel& h);
std::wstring AmountText(const PositionHistoryModel& h);
std::wstring CreatePriceText(const PositionHistoryModel& h);
std::wstring CreateTimeText(const PositionHistoryModel& h);
std::wstring ClosePriceText(const PositionHistoryModel& h);
std::wstring CloseTimeText(const PositionHistoryModel& h);
std::wstring StopLossText(const PositionHistoryModel& h);
std::wstring StopProfitText(const PositionHistoryModel& h);
std::wstring DeferredText(const PositionHistoryModel& h);
std::wstring FeeText(const PositionHistoryModel& h);
std::wstring WeightText(const PositionHistoryModel& h);
std::wstring OrderNumText(const PositionHistoryModel& h);

// Finished pending orders.
std::wstring ProductNameText(const EntrustHistoryModel& h);
std::wstring TypeText(const EntrustHistoryModel& h);
std::wstring OrderNumberText(const EntrustHistoryModel& h);
std::wstring UnitPriceText(const EntrustHistoryModel& h);
std::wstring BuyMoneyText(const EntrustHistoryModel& h);
std::wstring EntrustPriceText(const EntrustHistoryModel& h);
std::wstring ExpireTimeText(const EntrustHistoryModel& h);
std::wstring StopLossText(const EntrustHistoryModel& h);
std::wstring StopProfitText(const EntrustHistoryModel& h);
std::wstring HistoryTimeText(const EntrustHistoryModel& h);
std::wstring FeeText(const EntrustHistoryModel& h);
std::wstring OffsetText(const EntrustHistoryModel& h);
std::wstring StatusStrText(const EntrustHistoryModel& h);
std::wstring OrderNumText(const EntrustHistoryModel& h);

// Quick-trade history.
std::wstring ContractNameText(const QuickHistoryModel& h);
std::wstring ProfitLossText(const QuickHistoryModel& h);
std::wstring CreatePriceText(const QuickHistoryModel& h);
std::wstring ClosePriceText(const QuickHistoryModel& h);
std::wstring CreateTimeText(const QuickHistoryModel& h);
std::wstring CloseTimeText(const QuickHistoryModel& h);
std::wstring FeeText(const QuickHistoryModel& h);
std::wstring CloseTypeText(const QuickHistoryModel& h);  // "3_12" for 4, "3_11" for 5, else empty
std::wstring StopLossPriceText(const QuickHistoryModel& h);
std::wstring StopProfitPriceText(const QuickHistoryModel& h);
std::wstring AmountText(const QuickHistoryModel& h);
std::wstring OrderNumText(const QuickHistoryModel& h);

}  // namespace holding_text
