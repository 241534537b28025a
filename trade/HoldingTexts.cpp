/*
 * Turns the fields of accounts, positions, pending orders and history records into the wide
 * strings a cell, label or tip shows. The small rules at the top decide signs, dashes, units and
 * directions; the getters below them mostly pick one rule per field and are overloaded on the
 * record type, so one name serves several kinds of record. Amounts travel as text and keep the
 * digits they came with; VolumeText alone calculates a figure to show. Nothing is stored between
 * calls, but the texts with a translated unit need the application object, whose translator they
 * ask each time.
 */
#include "trade/HoldingTexts.h"

#include <algorithm>
#include <cmath>

#include "base/NumberUtil.h"
#include "base/TimeUtil.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"
#include "trade/CTradeCalculator.h"

namespace holding_text {
namespace {

std::wstring W(const std::string& text) { return kit::Utf8ToW(text); }
// The distance in points decides, not the text: with 0 points a price such as "1900.5" still shows
// "-". With any other distance the text is shown as it is, even when empty.
std::wstring Stop(const std::string& text, int32_t points) { return points == 0 ? L"-" : W(text); }

}  // namespace

// Works on the characters and never parses, so no digit is rounded or lost. The empty test must
// come first because text[0] is read. A lone "-" would become "-$", so a caller whose field uses
// "-" as a placeholder has to catch it beforehand.
std::wstring Money(const std::string& text) {
  if (!text.empty() && text[0] == '-') return L"-$" + W(text.substr(1));
  return L"$" + W(text);
}
std::wstring MoneyOrDash(const std::string& text) { return text.empty() ? L"-" : Money(text); }
// For amounts not expected to carry a sign: "-5" would come out as "$-5", where Money gives "-$5".
// An empty text leaves a bare "$".
std::wstring DollarPrefix(const std::string& text) { return L"$" + W(text); }
std::wstring DashWhenEmpty(const std::string& text) { return text.empty() ? L"-" : W(text); }
std::wstring Direction(const std::string& type) { return IsBuyType(type) ? L"3_4" : L"3_5"; }
// The numbering runs opposite to the broker's type: 1 is a sell here but a buy there, so the two
// must not be passed to each other's function. Values other than 1, 0 included, read as a buy.
std::wstring QuickDirection(int buyType) { return buyType == 1 ? L"3_5" : L"3_4"; }
// Uses the same test as Direction, so the icon and the word beside it cannot disagree.
const wchar_t* DirectionSkin(const std::string& type) { return IsBuyType(type) ? L"skn_icon_buy" : L"skn_icon_sell"; }
std::wstring WithUnit(const std::string& text, const wchar_t* unitId) {
  return W(text) + L" " + kit::SApplication::Get().Translate(unitId);
}
std::wstring CountWithUnit(int count, const wchar_t* unitId) {
  return std::to_wstring(count) + L" " + kit::SApplication::Get().Translate(unitId);
}
std::wstring Date(int64_t time) { return W(FormatDateTime(time)); }
// Multiplies lots per unit by units: weight "0.01" with units "100" and unit "lot" gives 1, shown
// as "1.00" with the singular word, while units "5" gives "0.05" with the plural.
std::wstring VolumeText(const std::string& weight, const std::string& units, const std::string& unit) {
  double perUnit = 0, count = 0;
  // The order matters: the product is formed only after both texts were read. An unreadable number
  // or a product too large for a double falls back to the weight and unit exactly as sent, without
  // translation.
  if (!StringToDouble(weight, &perUnit) || !StringToDouble(units, &count) || !std::isfinite(perUnit * count))
    return W(weight + " " + unit);
  const double lots = perUnit * count;
  // A whole number of units needs no more decimals than the weight has, so the weight sets the
  // precision: "0.001" times 5 keeps three decimals and shows 0.005, which two would round away.
  const std::string figure = DoubleToString(lots, std::max(2, GetDecimalCount(weight)));
  if (unit != "lot") return W(figure + " " + unit);
  // The product of two doubles can miss 1 by a rounding error, so the singular is chosen within a
  // tiny tolerance instead of by equality. Zero and fractions such as 0.5 take the plural.
  return W(figure) + L" " + kit::SApplication::Get().Translate(std::fabs(lots - 1) < 1e-9 ? L"hold_lot" : L"hold_lots");
}

std::wstring FreeMarginText(const TradeAccount& a) { return Money(a.freeMargin); }
std::wstring EquityText(const TradeAccount& a) { return Money(a.equity); }
std::wstring PlAmountText(const TradeAccount& a) { return Money(a.plAmount); }
std::wstring PlFeeAmountText(const TradeAccount& a) { return Money(a.plFeeAmount); }
std::wstring UseMarginText(const TradeAccount& a) { return Money(a.useMargin); }
std::wstring VoucherAmountText(const TradeAccount& a) { return Money(a.voucherAmount); }
std::wstring MarginRatioText(const TradeAccount& a) { return W(a.marginRatio) + L"%"; }
std::wstring BalanceText(const TradeAccount& a) { return Money(a.balance); }
// Money would turn an empty text into a bare "$", so the empty case is answered separately.
std::wstring QuickMarginText(const TradeAccount& a) { return a.quickMargin.empty() ? L"$0" : Money(a.quickMargin); }

std::wstring ProductNameText(const PositionHoldModelV2& p) { return W(p.productName); }
std::wstring ProfitLossText(const PositionHoldModelV2& p) {
  // Has to stay ahead of the voucher test: IsVoucherLoss looks only at the first character and
  // would take the placeholder "-" for a loss, showing "$0.00" on a voucher position. Without a
  // voucher, Money would show "-$".
  if (p.realTimeProfitLoss == "-") return L"-";
  // Only the losing side is hidden: with a voucher "-12.5" shows "$0.00", but "12.5" still shows
  // "$12.5".
  if (IsVoucherLoss(p)) return L"$0.00";
  return Money(p.realTimeProfitLoss);
}
std::wstring ChangePointText(const PositionHoldModelV2& p) { return W(p.changePoint); }
std::wstring TypeText(const PositionHoldModelV2& p) { return Direction(p.type); }
// Units, not lots: the lots are the volume column's.
std::wstring OrderNumberText(const PositionHoldModelV2& p) { return W(p.orderNumber); }
std::wstring UnitPriceText(const PositionHoldModelV2& p) { return WithUnit(p.unitPrice, L"hold_unit_price"); }
std::wstring BuyMoneyText(const PositionHoldModelV2& p) { return DollarPrefix(p.buyMoney); }
std::wstring CreatePriceText(const PositionHoldModelV2& p) { return W(p.createPrice); }
std::wstring CreateTimeText(const PositionHoldModelV2& p) { return Date(p.createTime); }
std::wstring StopLossText(const PositionHoldModelV2& p) { return Stop(p.stopLoss, p.stopLossPoint); }
std::wstring StopProfitText(const PositionHoldModelV2& p) { return Stop(p.stopProfit, p.stopProfitPoint); }
std::wstring DeferredText(const PositionHoldModelV2& p) { return MoneyOrDash(p.deferred); }
std::wstring FeeText(const PositionHoldModelV2& p) { return DollarPrefix(p.fee); }
// The factor is orderNumber, the count of units; orderNum is a different field, shown by
// OrderNumText.
std::wstring WeightText(const PositionHoldModelV2& p) { return VolumeText(p.weight, p.orderNumber, p.unit); }
std::wstring OrderNumText(const PositionHoldModelV2& p) { return W(p.orderNum); }
// Judges the sign by the first character, so a lone "-" counts as a loss too; callers that can
// meet that placeholder test for it first. The empty check guards the read of that character.
bool IsVoucherLoss(const PositionHoldModelV2& p) {
  return p.voucherType >= 1 && !p.realTimeProfitLoss.empty() && p.realTimeProfitLoss[0] == '-';
}

std::wstring ContractNameText(const PositionHoldModelQuick& p) { return W(p.contractName); }
std::wstring OutcomeAmountText(const PositionHoldModelQuick& p) {
  // At the opening price an expiry hands the stake back: nothing won, nothing lost.
  double change = 0;
  // Compared as a number, so "0", "0.00" and "-0.00" all count as unchanged; the last would
  // otherwise be taken for a loss by the sign test below. A text that cannot be read falls through
  // to that test.
  if (StringToDouble(p.changePoint, &change) && change == 0) return L"$0.00";
  const bool losing = !p.changePoint.empty() && p.changePoint[0] == '-';
  // The sign of changePoint alone picks the amount; buyType is not consulted. "-3" shows
  // stopLossAmount, while "3", or an empty text, shows stopProfitAmount. No minus is added here:
  // the sign shown is the one in the chosen amount.
  return Money(losing ? p.stopLossAmount : p.stopProfitAmount);
}
std::wstring ChangePointText(const PositionHoldModelQuick& p) { return W(p.changePoint); }
std::wstring BuyTypeText(const PositionHoldModelQuick& p) { return QuickDirection(p.buyType); }
// Quick-trade stops are judged by the price text itself being empty, not by a distance in points
// as in Stop.
std::wstring StopLossPriceText(const PositionHoldModelQuick& p) { return DashWhenEmpty(p.stopLossPrice); }
std::wstring StopProfitPriceText(const PositionHoldModelQuick& p) { return DashWhenEmpty(p.stopProfitPrice); }
std::wstring CreatePriceText(const PositionHoldModelQuick& p) { return W(p.createPrice); }
std::wstring CreateTimeText(const PositionHoldModelQuick& p) { return Date(p.createTime); }
std::wstring AmountText(const PositionHoldModelQuick& p) { return DollarPrefix(p.amount); }
std::wstring OrderNumText(const PositionHoldModelQuick& p) { return W(p.orderNum); }

std::wstring ProductNameText(const EntrustHoldModel& o) { return W(o.productName); }
std::wstring TypeText(const EntrustHoldModel& o) { return Direction(o.type); }
std::wstring OrderNumberText(const EntrustHoldModel& o) { return std::to_wstring(o.orderNumber); }
std::wstring BuyMoneyText(const EntrustHoldModel& o) { return DollarPrefix(o.buyMoney); }
std::wstring UnitPriceText(const EntrustHoldModel& o) { return WithUnit(o.unitPrice, L"hold_unit_price"); }
std::wstring EntrustPriceText(const EntrustHoldModel& o) { return W(o.entrustPrice); }
std::wstring EntrustTimeText(const EntrustHoldModel& o) { return Date(o.entrustTime); }
std::wstring StopLossText(const EntrustHoldModel& o) { return Stop(o.stopLoss, o.stopLossPoint); }
std::wstring StopProfitText(const EntrustHoldModel& o) { return Stop(o.stopProfit, o.stopProfitPoint); }
std::wstring ExpireTimeText(const EntrustHoldModel& o) { return Date(o.expireTime); }
std::wstring FeeText(const EntrustHoldModel& o) { return DollarPrefix(o.fee); }
// Pending orders hold the units as a number, hence the conversion before the shared rule: weight
// "0.1" with 3 units gives "0.30".
std::wstring WeightText(const EntrustHoldModel& o) {
  return VolumeText(o.weight, std::to_string(o.orderNumber), o.unit);
}
std::wstring OrderNumText(const EntrustHoldModel& o) { return W(o.orderNum); }

std::wstring ProductNameText(const PositionHistoryModel& h) { return W(h.productName); }
// No voucher test is made for a closed position: a result of "-12.5" shows as "-$12.5".
std::wstring ProfitLossText(const PositionHistoryModel& h) { return Money(h.profitLoss); }
std::wstring TypeText(const PositionHistoryModel& h) { return Direction(h.type); }
std::wstring OrderNumberText(const PositionHistoryModel& h) { return W(h.orderNumber); }
std::wstring ProductPriceText(const PositionHistoryModel& h) { return WithUnit(h.productPrice, L"hold_unit_price"); }
std::wstring AmountText(const PositionHistoryModel& h) { return DollarPrefix(h.amount); }
std::wstring CreatePriceText(const PositionHistoryModel& h) { return W(h.createPrice); }
std::wstring CreateTimeText(const PositionHistoryModel& h) { return Date(h.createTime); }
std::wstring ClosePriceText(const PositionHistoryModel& h) { return W(h.closePrice); }
std::wstring CloseTimeText(const PositionHistoryModel& h) { return Date(h.closeTime); }
std::wstring StopLossText(const PositionHistoryModel& h) { return Stop(h.stopLoss, h.stopLossPoint); }
std::wstring StopProfitText(const PositionHistoryModel& h) { return Stop(h.stopProfit, h.stopProfitPoint); }
std::wstring DeferredText(const PositionHistoryModel& h) { return MoneyOrDash(h.deferred); }
std::wstring FeeText(const PositionHistoryModel& h) { return DollarPrefix(h.fee); }
std::wstring WeightText(const PositionHistoryModel& h) { return VolumeText(h.weight, h.orderNumber, h.unit); }
std::wstring OrderNumText(const PositionHistoryModel& h) { return W(h.orderNum); }

std::wstring ProductNameText(const EntrustHistoryModel& h) { return W(h.productName); }
std::wstring TypeText(const EntrustHistoryModel& h) { return Direction(h.type); }
std::wstring OrderNumberText(const EntrustHistoryModel& h) { return W(h.orderNumber); }
std::wstring UnitPriceText(const EntrustHistoryModel& h) { return WithUnit(h.unitPrice, L"hold_unit_price"); }
std::wstring BuyMoneyText(const EntrustHistoryModel& h) { return DollarPrefix(h.buyMoney); }
std::wstring EntrustPriceText(const EntrustHistoryModel& h) { return W(h.entrustPrice); }
std::wstring ExpireTimeText(const EntrustHistoryModel& h) { return Date(h.expireTime); }
std::wstring StopLossText(const EntrustHistoryModel& h) { return Stop(h.stopLoss, h.stopLossPoint); }
std::wstring StopProfitText(const EntrustHistoryModel& h) { return Stop(h.stopProfit, h.stopProfitPoint); }
std::wstring HistoryTimeText(const EntrustHistoryModel& h) { return Date(h.historyTime); }
std::wstring FeeText(const EntrustHistoryModel& h) { return DollarPrefix(h.fee); }
// A count of 0 is written out, not replaced by a dash, and one unit id serves every count, unlike
// the lots in VolumeText.
std::wstring OffsetText(const EntrustHistoryModel& h) { return CountWithUnit(h.offset, L"hold_points"); }
std::wstring StatusStrText(const EntrustHistoryModel& h) { return W(h.statusStr); }
std::wstring OrderNumText(const EntrustHistoryModel& h) { return W(h.orderNum); }

std::wstring ContractNameText(const QuickHistoryModel& h) { return W(h.contractName); }
std::wstring ProfitLossText(const QuickHistoryModel& h) { return Money(h.profitLoss); }
std::wstring CreatePriceText(const QuickHistoryModel& h) { return W(h.createPrice); }
std::wstring ClosePriceText(const QuickHistoryModel& h) { return W(h.closePrice); }
std::wstring CreateTimeText(const QuickHistoryModel& h) { return Date(h.createTime); }
std::wstring CloseTimeText(const QuickHistoryModel& h) { return Date(h.closeTime); }
std::wstring FeeText(const QuickHistoryModel& h) { return DollarPrefix(h.fee); }
// The results are text ids for the caller to translate, not words to show; any other closeType
// yields an empty string, which is no id at all.
std::wstring CloseTypeText(const QuickHistoryModel& h) {
  if (h.closeType == 4) return L"3_12";
  if (h.closeType == 5) return L"3_11";
  return {};
}
std::wstring StopLossPriceText(const QuickHistoryModel& h) { return DashWhenEmpty(h.stopLossPrice); }
std::wstring StopProfitPriceText(const QuickHistoryModel& h) { return DashWhenEmpty(h.stopProfitPrice); }
std::wstring AmountText(const QuickHistoryModel& h) { return DollarPrefix(h.amount); }
std::wstring OrderNumText(const QuickHistoryModel& h) { return W(h.orderNum); }

}  // namespace holding_text
