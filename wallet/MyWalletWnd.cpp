#include "wallet/MyWalletWnd.h"

#include "base/AppMessages.h"
#include "base/StrCoding.h"
#include "base/UserDataMgr.h"
#include "platform/kit/SWindow.h"
#include "platform/win/Window.h"
#include "wallet/PopupUi.h"

namespace {

MyWalletWnd* g_open = nullptr;

std::wstring W16(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

MyWalletWnd::MyWalletWnd() : SHostWnd("LAYOUT:XML_MYWALLET_WND") {
  g_open = this;
  OnCommand("wnd_close", [this] { win::PostMessage(m_hWnd, win::WM_CLOSE, 0, 0); });
}

MyWalletWnd::~MyWalletWnd() {
  if (g_open == this) g_open = nullptr;
}

MyWalletWnd* MyWalletWnd::GetOpen() { return g_open; }

MyWalletWnd* MyWalletWnd::Open(win::HWND owner) {
  if (g_open && g_open->GetHwnd()) {
    // A wallet hidden earlier must come back, not only rise unseen.
    win::ShowWindow(g_open->GetHwnd(), win::SW_SHOW);
    win::SetForegroundWindow(g_open->GetHwnd());
    return g_open;
  }
  auto* wnd = new MyWalletWnd();
  if (!popup_ui::CreateOwnedPopup(*wnd, owner, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW)) {
    delete wnd;
    return nullptr;
  }
  wnd->CenterWindow(owner);
  win::ShowWindow(wnd->GetHwnd(), win::SW_SHOW);
  return wnd;
}

void MyWalletWnd::CloseOpen() {
  if (g_open && g_open->GetHwnd()) g_open->DestroyWindow();
}

bool MyWalletWnd::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      popup_ui::RegisterWindow(m_hWnd);
      Fill();
      result = 0;
      return true;
    case WM_LOGGED_OUT:
      // The next trader must not see this one's vouchers.
      win::PostMessage(m_hWnd, win::WM_CLOSE, 0, 0);
      result = 0;
      return true;
    default:
      return false;
  }
}

void MyWalletWnd::OnFinalMessage(win::HWND hwnd) {
  popup_ui::UnregisterWindow(hwnd);
  delete this;
}

void MyWalletWnd::OnLanguageChanged() {
  SHostWnd::OnLanguageChanged();
  Fill();
}

void MyWalletWnd::Fill() {
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  const std::vector<RegVoucherModel> vouchers = store.GetTrialVoucherList();
  const std::vector<RechargePackage> offers = store.GetRechargePackageList();
  auto voucherRows = popup_ui::AttachRows(GetRoot(), "lv_new", [vouchers](int row, kit::SWindow* panel) {
    const RegVoucherModel& v = vouchers[row];
    popup_ui::SetText(panel, "text_amount", L"$" + W16(v.amount));
    popup_ui::SetText(panel, "text_title", W16(v.title.empty() ? v.remark : v.title));
    popup_ui::SetText(panel, "text_exptime", popup_ui::Format(L"wallet_valid_until", {W16(v.endTimeText)}));
  });
  if (voucherRows) voucherRows->SetCount(static_cast<int>(vouchers.size()));
  auto offerRows = popup_ui::AttachRows(GetRoot(), "lv_tr", [offers](int row, kit::SWindow* panel) {
    const RechargePackage& p = offers[row];
    popup_ui::SetText(panel, "text_amount", L"$" + W16(p.amount));
    popup_ui::SetText(panel, "text_title", W16(p.title));
    popup_ui::SetText(panel, "text_exptime", W16(p.remark));
  });
  if (offerRows) offerRows->SetCount(static_cast<int>(offers.size()));
  popup_ui::Show(GetRoot(), "not_new_quan", vouchers.empty());
  popup_ui::Show(GetRoot(), "not_tr_quan", offers.empty());
}
