/*
 * Works out profit and account funds from the current quotes. Reprice sets a position's profit
 * text, ShownProfitCents turns that text into whole cents, and AccountNow adds these up over the
 * held positions and moves the broker's equity figures accordingly. Sums are kept in cents so that
 * they match the rounded amounts in the rows. QuoteWatch tells a window when to ask again.
 */
#include "trade/LiveMoney.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "base/NumberUtil.h"
#include "base/UserDataMgr.h"
#include "net/XNetClient.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"
#include "trade/CPositionDataMgr.h"
#include "trade/CTradeCalculator.h"
#include "trade/CTradeCatalogMgr.h"
#include "trade/HoldingTexts.h"

namespace live_money {
namespace {

bool CentsOf(const std::string& text, long long* cents) {
  double v = 0;
  // The bound keeps the product with 100 within long long: 1e15 becomes 1e17. On failure cents is
  // left untouched.
  if (!StringToDouble(text, &v) || !std::isfinite(v) || std::fabs(v) > 1e15) return false;
  *cents = std::llround(v * 100);
  return true;
}

std::string CentsText(long long cents) {
  // The sign is written apart from the digits, since -5 / 100 is 0 and would lose it: -5 gives
  // "-0.05".
  const unsigned long long magnitude = cents < 0 ? 0ULL - static_cast<unsigned long long>(cents) : cents;
  char text[40];
  std::snprintf(text, sizeof text, "%s%llu.%02llu", cents < 0 ? "-" : "", magnitude / 100, magnitude % 100);
  return text;
}

}  // namespace

std::optional<std::u16string> Reprice(PositionHoldModelV2& p) {
  IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(p.code);
  if (!goods) return std::nullopt;
  const auto side = IsBuyType(p.type) ? GoodsFieldId::kBid : GoodsFieldId::kAsk;
  double profit = 0, points = 0;
  if (p.realTimeProfitLoss != "-" &&
      CTradeCalculator::PositionProfitAt(p, CTradeCatalogMgr::Instance().FindTradeSymbol(p.code),
                                         goods->GetValue(side), &profit, &points)) {
    // A loss under half a cent, such as -0.003, would otherwise be written as "-0.00".
    p.realTimeProfitLoss = DoubleToString(std::fabs(profit) < 0.005 ? 0.0 : profit, 2);
    p.changePoint = std::to_string(std::llround(points));
  }
  return goods->GetText(side);
}

long long ShownProfitCents(const PositionHoldModelV2& p) {
  long long cents = 0;
  if (p.realTimeProfitLoss == "-" || holding_text::IsVoucherLoss(p) || !CentsOf(p.realTimeProfitLoss, &cents)) return 0;
  return cents;
}

TradeAccount AccountNow() {
  TradeAccount a = CUserDataMgr::GetInstance().GetAccountBalance();
  long long balance = 0;
  if (!CentsOf(a.balance, &balance)) return a;
  std::vector<PositionPtr> held;
  CPositionDataMgr::Instance().GetPositions("", 0, held);
  long long floating = 0;
  for (const PositionPtr& p : held) {
    // Repriced on a copy, so the position store keeps the broker's figures.
    PositionHoldModelV2 shown = *p;
    Reprice(shown);
    floating += ShownProfitCents(shown);
  }
  // Example: balance 1000.00 and floating 50.00 give equity 1050.00. If the broker's equity was
  // 1040.00, a free margin of 900.00 becomes 910.00; with 200.00 of margin used, the ratio is
  // 525.00.
  const long long equity = balance + floating;
  // The broker's free margin may count more than equity less margin: only the equity's move is
  // applied to it.
  long long brokerEquity = 0, freeMargin = 0;
  if (CentsOf(a.equity, &brokerEquity) && CentsOf(a.freeMargin, &freeMargin))
    a.freeMargin = CentsText(freeMargin + equity - brokerEquity);
  long long used = 0;
  if (CentsOf(a.useMargin, &used) && used > 0)
    a.marginRatio = DoubleToString(100.0 * static_cast<double>(equity) / static_cast<double>(used), 2);
  a.plAmount = CentsText(floating);
  a.equity = CentsText(equity);
  return a;
}

void QuoteWatch::Follow() {
  std::set<std::string> codes;
  CPositionDataMgr::Instance().CollectCodes(codes);
  if (following_ && codes == codes_) return;
  following_ = true;
  codes_ = codes;
  // A new flag drops the subscription of the codes held before.
  flag_ = std::make_shared<nbase::WeakFlag>();
  // The channel subscribes symbols; positions carry trade codes.
  std::set<std::string> symbols;
  for (const std::string& code : codes)
    if (IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(code)) symbols.insert(goods->GetName());
  // The old flag has been replaced by now, so without positions the earlier subscription is gone
  // and none follows.
  if (symbols.empty()) return;
  XNetClient::GetInstance().SubscribeCodes(symbols, flag_, [this] {
    if (onQuotes_) onQuotes_();
  });
}

}  // namespace live_money
