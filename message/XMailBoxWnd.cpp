#include "message/XMailBoxWnd.h"

#include <string>

#include "base/AppMessages.h"
#include "platform/kit/Events.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Window.h"
#include "ctrls/PopupUi.h"

namespace {

XMailBoxWnd* g_open = nullptr;
constexpr int kFirstTab = 101, kTabCount = 5;
const char* const kCountKeys[kTabCount] = {"quotationCount", "tradeCount", "ggCount", "emailCount", "systemCount"};

kit::SWindow* Badge(kit::SHostWnd& host, int id) {
  kit::SWindow* box = host.FindChildByName("wnd_tab_box");
  kit::SWindow* button = box ? box->FindChildByID(id) : nullptr;
  return button ? button->FindChildByName("lb_msg_cnt") : nullptr;
}

}  // namespace

XMailBoxWnd::XMailBoxWnd() : SHostWnd("LAYOUT:XML_X_MAIL_BOX") {
  g_open = this;
  for (int id = kFirstTab; id < kFirstTab + kTabCount; ++id) OnCommandId(id, [this, id] { OnTabClick(id); });
  OnCommand("btn_hide", [this] { OnHide(); });
}

XMailBoxWnd::~XMailBoxWnd() {
  if (g_open == this) g_open = nullptr;
}

XMailBoxWnd* XMailBoxWnd::GetOpen() { return g_open; }

void XMailBoxWnd::CloseOpen() {
  if (g_open && g_open->GetHwnd()) g_open->DestroyWindow();
}

void XMailBoxWnd::SetUnreadCounts(const Json::Value& counts) {
  for (int i = 0; i < kTabCount; ++i) {
    const Json::Value& v = counts.isObject() ? counts[kCountKeys[i]] : Json::Value::nullSingleton();
    counts_[i] = v.isInt() ? v.asInt() : 0;
  }
}

bool XMailBoxWnd::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT& result) {
  if (msg != win::WM_INITDIALOG) return false;
  OnInitDialog();
  result = 0;
  return true;
}

void XMailBoxWnd::OnFinalMessage(win::HWND hwnd) {
  popup_ui::UnregisterWindow(hwnd);
  delete this;
}

void XMailBoxWnd::OnInitDialog() {
  popup_ui::RegisterWindow(m_hWnd);
  if (!FindChildByName("wnd_tab_box")) return;
  int first = 0;
  for (int i = 0; i < kTabCount; ++i) {
    const int id = kFirstTab + i, count = counts_[i];
    kit::SWindow* badge = Badge(*this, id);
    if (!badge) continue;
    if (count >= 100) badge->SetWindowText(L"99+");
    else if (count >= 1) badge->SetWindowText(std::to_wstring(count));
    // A badge's user data is the count the main window has not been told about yet.
    badge->SetUserData(count);
    badge->SetVisible(count > 0, true);
    if (count > 0 && first == 0) first = id;
  }
  if (kit::SWindow* box = FindChildByName("wnd_tab_box"))
    if (kit::SWindow* button = box->FindChildByID(first ? first : kFirstTab)) {
      button->SetCheck(true);
      button->FireCommand();
    }
}

void XMailBoxWnd::OnTabClick(int id) {
  if (id <= 100 || id > kFirstTab + kTabCount - 1) return;
  if (auto* tabs = FindChildByName2<kit::STabCtrl>("tb_mail")) {
    tabs->SetCurSel(id - kFirstTab);
    popup_ui::Track(("26_1_" + std::to_string(id - 100)).c_str());
  }
  if (kit::SWindow* box = FindChildByName("wnd_tab_box"))
    for (int other = kFirstTab; other < kFirstTab + kTabCount; ++other)
      if (kit::SWindow* button = box->FindChildByID(other)) button->SetCheck(other == id);
  kit::SWindow* badge = Badge(*this, id);
  if (!badge) return;
  if (badge->GetUserData() != 0) {
    badge->SetUserData(0);
    popup_ui::PostToMain(WM_REFRESH_UNREAD_MAIL);
  }
  if (badge->IsVisible()) badge->SetVisible(false, true);
}

void XMailBoxWnd::OnHide() {
  popup_ui::Track("26_1_7");
  if (g_open == this) g_open = nullptr;
  win::PostMessage(m_hWnd, win::WM_CLOSE, 0, 0);
}
