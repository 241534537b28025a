// The quick-trade window's account selector: the switch between the real and the demo account,
// the funds of the chosen one, the demo account's balance from the server, the one-time demo
// introduction and account guide, and the demo top-up.
#include <json/value.h>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/UserDataMgr.h"
#include "ctrls/SGuild.h"
#include "net/XHttpClient.h"
#include "net/XResponse.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/win/Window.h"
#include "quicktrade/TradeAccoutAdapter.h"
#include "quicktrade/XAddDemoAmountDlg.h"
#include "quicktrade/XDemoAcctDlg.h"
#include "quicktrade/XQuickTradeWnd.h"
#include "trade/HoldingTexts.h"
#include "trade/LiveMoney.h"
#include "ctrls/PopupUi.h"

namespace {

std::wstring W(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

void XQuickTradeWnd::SelectAccount(int index) {
  auto* account = FindChildByName2<kit::SComboBox>("cb_acct");
  const int before = account ? account->GetCurSel() : -1;
  if (account) account->SetCurSel(index);  // a changed choice runs OnAccountChanged
  if (account && before != account->GetCurSel()) return;
  SetDemoFlag(index);
  orderPanel_.SetSimulation(demo_);
  AppServices::BroadcastMessage(WM_QUICK_ACCOUNT_CHANGED, static_cast<win::WPARAM>(index), 0);
}

bool XQuickTradeWnd::OnAccountChanged(kit::EventArgs* e) {
  const int index = static_cast<kit::EventCBSelChange*>(e)->nCurSel;
  if (e->sender) e->sender->RequestRelayout();
  popup_ui::Track(index == 1 ? "18_2_1" : "18_2_2");
  popup_ui::Show(GetRoot(), "wnd_balance", index == 0);
  popup_ui::Show(GetRoot(), "wnd_margin", index == 0);
  popup_ui::Show(GetRoot(), "wnd_demo", index != 0);
  orderPanel_.SetSimulation(index != 0);
  CUserDataMgr::GetInstance().SetUserValue("acct", std::to_string(index));
  RefreshAccountPanel();
  SetDemoFlag(index);
  AppServices::BroadcastMessage(WM_QUICK_ACCOUNT_CHANGED, static_cast<win::WPARAM>(index < 0 ? 0 : index), 0);
  return true;
}

void XQuickTradeWnd::RefreshAccountPanel() {
  const TradeAccount funds = live_money::AccountNow();
  if (freeMargin_) freeMargin_->SetWindowText(holding_text::FreeMarginText(funds));
  if (useMargin_) useMargin_->SetWindowText(holding_text::UseMarginText(funds));
  if (equity_) equity_->SetWindowText(holding_text::EquityText(funds));
  if (marginRatio_) marginRatio_->SetWindowText(holding_text::MarginRatioText(funds));
  if (balance_) balance_->SetWindowText(holding_text::BalanceText(funds));
  if (FindChildByName("cb_acct")) {
    const bool demo = AccountIndex() > 0;
    if (kit::SWindow* qc = FindChildByName("lb_qc"))
      qc->SetAttribute("colorText", demo ? "@color/x_text_demo" : "@color/x_btn_text_blue");
    // "In quick trades": the stakes of the chosen account's open quick positions.
    popup_ui::SetText(GetRoot(), "lb_amt",
                      demo ? L"$" + accounts_->DemoMargin() : holding_text::QuickMarginText(funds));
  }
  if (kit::SWindow* demoPanel = FindChildByName("wnd_demo"))
    popup_ui::SetText(demoPanel, "demo_balance", L"$" + accounts_->DemoBalance());
  accounts_->notifyDataSetChanged();
}

void XQuickTradeWnd::RequestDemoAccount() {
  std::weak_ptr<nbase::WeakFlag> account = accountFlag_;
  const uint64_t read = ++demoReadsSent_;
  XHttpClient::GetInstance().PostAsync("/api/option/user/simulation", Json::Value(), weakFlag_,
                                       [this, account, read](const XResponse& r) {
                                         if (account.expired() || read < demoReadShown_) return;
                                         if (r.IsSuccess()) demoReadShown_ = read;
                                         OnDemoAccountReply(r);
                                       },
                                       false);
}

void XQuickTradeWnd::OnSignedOut() {
  accountFlag_ = std::make_shared<nbase::WeakFlag>();
  accounts_->SetDemo(L"0", L"0");
  CUserDataMgr::GetInstance().SetDemoBalance("");
  RefreshAccountPanel();
}

void XQuickTradeWnd::OnDemoAccountReply(const XResponse& reply) {
  if (!reply.IsSuccess()) return;
  accounts_->SetDemo(W(reply.GetDataStringW("balance")), W(reply.GetDataStringW("margin")));
  CUserDataMgr::GetInstance().SetDemoBalance(kit::WToUtf8(accounts_->DemoBalance()));
  RefreshAccountPanel();
}

bool XQuickTradeWnd::OnAccountDropDown(kit::EventArgs*) {
  CUserDataMgr::GetInstance().SetUserValue("quick_acct_click", "1");
  if (auto* guide = FindChildByName2<SGuild>("acct_wnd_guild"); guide && guide->IsVisible()) guide->HideGuide();
  return false;
}

void XQuickTradeWnd::OnAccountArea() {
  if (auto* account = FindChildByName2<kit::SComboBox>("cb_acct")) account->DropDown();
}

void XQuickTradeWnd::OnShowDemoIntro() {
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  bool accepted = false;
  if (store.GetUserValue("demo_acct_dlg") != "1") {
    if (orderPanel_.GetHwnd()) orderPanel_.ShowWindow(win::SW_HIDE);
    XDemoAcctDlg intro;
    const win::HWND focus = win::GetFocus();
    accepted = intro.DoModal(AppServices::GetMainHwnd()) == win::IDOK;
    // The keyboard goes back where the introduction found it (the chart, for the product keys).
    if (focus && win::IsWindow(focus)) win::SetFocus(focus);
    // Put off or accepted, the panel comes back: left hidden until the page was next placed, a
    // trader who declined had no way to trade on the page.
    if (orderPanel_.GetHwnd() && m_hWnd && win::IsWindowVisible(m_hWnd)) orderPanel_.ShowWindow(win::SW_SHOWNA);
    store.SetUserValue("demo_acct_dlg", "1");
  }
  if (!accepted) win::PostMessage(m_hWnd, WM_QUICK_SHOW_ACCOUNT_GUIDE, 0, 0);
  orderPanel_.ShowExpandGuide();
}

void XQuickTradeWnd::OnShowAccountGuide() {
  if (CUserDataMgr::GetInstance().GetUserValue("quick_acct_click") == "1") return;
  auto* guide = FindChildByName2<SGuild>("acct_wnd_guild");
  if (!guide || guide->IsGuideVisible()) return;
  guide->SetTarget(m_hWnd, 3);
  guide->SetVisible(true);
  guide->ShowGuide(L"13_19", L"", 3, [] { CUserDataMgr::GetInstance().SetUserValue("quick_acct_click", "1"); });
}

void XQuickTradeWnd::OnTopUpDemo() {
  XAddDemoAmountDlg topUp(false);
  topUp.SetBalanceText(accounts_->DemoBalance(), "");
  topUp.DoModal(AppServices::GetMainHwnd());
  // The new balance shows at once, not at the next tick of the refresh.
  RequestDemoAccount();
}
