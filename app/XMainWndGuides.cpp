// The main window's new-user guide bubbles: the deposit button's, the positions tab's and the
// copy-trading button's. They point at the main window, follow it when it moves and go away
// at sign-out, with every other bubble of the program.
#include "app/CDravikApp.h"
#include "app/XMainWnd.h"
#include "base/AppMessages.h"
#include "base/UserDataMgr.h"
#include "ctrls/SGuild.h"
#include "ctrls/XGuildWnd.h"
#include "net/CUATracker.h"
#include "platform/kit/Text.h"
#include "platform/win/Window.h"
#include "trade/CPositionDataMgr.h"

SGuild* XMainWnd::GuideIn(kit::SWindow* holder) const {
  return holder ? dynamic_cast<SGuild*>(holder->FindChildByName("wnd_guild")) : nullptr;
}

SGuild* XMainWnd::DepositGuide() const { return GuideIn(FindChildByName("skn_bt_deposit")); }
SGuild* XMainWnd::FollowGuide() const { return GuideIn(FindChildByName("btn_follow")); }

SGuild* XMainWnd::PositionsGuide() const {
  kit::SWindow* tabs = FindChildByName("panel_tab_bill");
  return GuideIn(tabs ? tabs->FindChildByID(101) : nullptr);
}

void XMainWnd::SetUpGuides() {
  if (SGuild* g = PositionsGuide()) g->SetTarget(m_hWnd, 1);
  for (SGuild* g : {FollowGuide(), DepositGuide()})
    if (g) g->SetTarget(m_hWnd, 2);
}

void XMainWnd::RepositionGuides() {
  for (SGuild* g : {DepositGuide(), PositionsGuide(), FollowGuide()})
    if (g && g->IsGuideVisible()) g->SSendMessage(WM_REPOSITION_POPUPS);
}

void XMainWnd::HideGuides() {
  // Also the steps waiting for their turn: none is the next trader's.
  for (SGuild* g : {DepositGuide(), PositionsGuide(), FollowGuide()})
    if (g && g->IsStepOpen()) g->HideGuide();
  XGuildWnd::HideAllGuides();
}

void XMainWnd::OnPushNotification(win::WPARAM kind) {
  // Kind 69: the server suggests a deposit; the guide points at the deposit button.
  if (kind != 69 || !FindChildByName("skn_bt_deposit")) return;
  CUATracker::GetInstance().Track("9_5_1", "");
  if (SGuild* g = DepositGuide())
    g->ShowGuide(L"8_10", L"5_46", 1, [] { CUATracker::GetInstance().Track("9_5_2", ""); });
}

bool XMainWnd::NoPositionsToShow() {
  // The positions step points into the list: with nothing in it, or gone through once, it is over.
  return CUserDataMgr::GetInstance().GetUserValue("position_tips") == "1" || CPositionDataMgr::Instance().Count() < 1;
}

void XMainWnd::ShowPositionsGuide() {
  // The flag follows the step: one ended by its own test meanwhile is over.
  if (SGuild* g = PositionsGuide(); g && !g->IsStepOpen()) guideShowing_ = false;
  if (guideShowing_ || CPositionDataMgr::Instance().Count() < 1) return;
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  const std::string tipsSeen = store.GetUserValue("position_tips");
  // A tab switch shows it later while this is set.
  positionGuidePending_ = true;
  if (!win::IsWindowVisible(m_hWnd) || MainPage() != 0 || tipsSeen == "1") return;
  SGuild* guide = PositionsGuide();
  if (!guide || guide->IsGuideVisible()) return;
  const bool newStockTips = store.GetUserValue("newStockTips") == "1";
  if (store.GetUserValue("gift_status") == "1") return;
  guideShowing_ = true;
  guide->ShowGuide(L"8_19", newStockTips ? L"" : L"5_46", 1, [this, newStockTips] {
    CUserDataMgr& settings = CUserDataMgr::GetInstance();
    settings.SetUserValue("position_tips", "1");
    CUATracker::GetInstance().Track("9_3_2", "");
    positionGuidePending_ = false;
    guideShowing_ = false;
    if (newStockTips) settings.SetUserValue("newStockTips", "");
  }, NoPositionsToShow);
}

void XMainWnd::ShowTradeHoldGuide(int32_t id, const std::string& name) {
  SGuild* guide = PositionsGuide();
  if (!guide) return;
  guide->SetTarget(m_hWnd, 1);
  const std::string ext = std::to_string(id);
  CUATracker::GetInstance().Track("9_7_3", ext.c_str());
  // A link without the instrument's name points at the positions all the same.
  const std::wstring text =
      name.empty() ? CDravikApp::FormatText(L"guide_positions_here") : CDravikApp::FormatText(L"11_15", kit::Utf8ToW(name));
  guide->ShowGuide(text, L"", 1, [this, ext] {
    guideShowing_ = false;
    CUATracker::GetInstance().Track("9_7_4", ext.c_str());
  });
}

void XMainWnd::ShowFollowGuide(int copyType, const std::string& now) {
  SGuild* guide = FollowGuide();
  if (!guide || guide->IsGuideVisible()) return;
  if (!guide->IsVisible()) {
    // Not in view: the type counts as seen and the guide waits for the next change.
    CUserDataMgr::GetInstance().SetUserValue("cowType", now);
    guide->SetVisible(true, true);
    guide->HideGuide();
    return;
  }
  guide->ShowGuide(copyType == 1 ? L"9_37" : L"9_38", L"5_46", 2, [this, now] {
    CUserDataMgr::GetInstance().SetUserValue("cowType", now);
    UpdateFollowBadge();
  });
}
