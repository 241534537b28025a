#include "trade/BalancePanel.h"

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/UserDataMgr.h"
#include "ctrls/SGuild.h"
#include "platform/kit/SWindow.h"
#include "trade/HoldingTexts.h"
#include "trade/OrderTexts.h"

void BalancePanel::BindChildren(kit::SWindow* container) {
  container_ = container;
  if (!container) return;
  plAmount_ = container->FindChildByName("plAmount");
  freeMargin_ = container->FindChildByName("freeMargin");
  useMargin_ = container->FindChildByName("useMargin");
  equity_ = container->FindChildByName("equity");
  marginRatio_ = container->FindChildByName("marginRatio");
  balance_ = container->FindChildByName("balance");
  quickMargin_ = container->FindChildByName("quickMargin");
  voucherAmount_ = container->FindChildByName("voucherAmount");
}

void BalancePanel::Refresh() {
  quotes_.Follow();
  if (!ShowFigures()) return;
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  if (store.GetUserValue("show_balance_tips") == "1") {
    kit::SWindow* anchor = container_ ? container_->FindChildByName("balance_text") : nullptr;
    auto* guide = anchor ? anchor->FindChildByName2<SGuild>("wnd_guild") : nullptr;
    if (guide && guide->IsGuideVisible()) guide->HideGuide();
  } else if (store.GetUserValue("gift_status").empty()) {
    AppServices::BroadcastMessage(WM_NOVICE_GIFT_CHANGED, 0, 0);
  }
}

bool BalancePanel::ShowFigures() {
  const TradeAccount a = live_money::AccountNow();
  // Signed out there is no account: no figure at all, rather than a "$" beside each label.
  const bool none = !order_text::IsFigure(a.balance) && !order_text::IsFigure(a.equity) &&
                    !order_text::IsFigure(a.freeMargin) && !order_text::IsFigure(a.useMargin);
  if (none) {
    for (kit::SWindow* wnd : {plAmount_, freeMargin_, useMargin_, equity_, marginRatio_, balance_, quickMargin_, voucherAmount_})
      if (wnd) wnd->SetWindowText(L"");
    return false;
  }
  const std::pair<kit::SWindow*, std::wstring> texts[] = {
      {plAmount_, holding_text::PlAmountText(a)},
      {freeMargin_, holding_text::FreeMarginText(a)},
      {useMargin_, holding_text::UseMarginText(a)},
      {equity_, holding_text::EquityText(a)},
      {marginRatio_, holding_text::MarginRatioText(a)},
      {balance_, holding_text::BalanceText(a)},
      {quickMargin_, holding_text::QuickMarginText(a)},
      {voucherAmount_, a.voucherAmount.empty() ? L"$0" : holding_text::VoucherAmountText(a)},
  };
  for (const auto& [wnd, text] : texts)
    if (wnd) wnd->SetWindowText(text);
  return true;
}
