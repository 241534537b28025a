/*
 * Fills each pop-up from the JSON notice it was given and keeps a set of the open ones.
 * WM_INITDIALOG reads the type, picks the visible page and stores on the button the message a
 * press will post. The figures are written in a separate step, which a language change runs again.
 * Both buttons close by posting WM_CLOSE, and the object frees itself once its window has gone.
 */
#include "wallet/XTradeLossDlg.h"

#include <set>

#include "base/AppMessages.h"
#include "base/NumberUtil.h"
#include "platform/kit/SWindow.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "ctrls/PopupUi.h"

using popup_ui::SetText;
using popup_ui::Text;
using popup_ui::W;

namespace {

// Holds bare pointers and owns nothing: the constructor adds and the destructor removes.
std::set<XTradeLossDlg*>& Open() {
  static std::set<XTradeLossDlg*> open;
  return open;
}

}  // namespace

XTradeLossDlg::XTradeLossDlg() : SHostWnd("LAYOUT:XML_TREADE_LOSS_DLG") {
  Open().insert(this);
  OnCommand("btn_trade", [this] { OnAction(); });
  OnCommandId(2, [this] { OnCloseButton(); });
}

XTradeLossDlg::~XTradeLossDlg() { Open().erase(this); }

void XTradeLossDlg::CloseAll() {
  // Walks a copy: destroying a window deletes its dialog, whose destructor erases it from the set
  // and would invalidate an iterator over the set itself.
  const std::set<XTradeLossDlg*> open = Open();
  for (XTradeLossDlg* dlg : open)
    if (dlg->GetHwnd()) dlg->DestroyWindow();
}

size_t XTradeLossDlg::OpenCount() { return Open().size(); }

bool XTradeLossDlg::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT& result) {
  if (msg != win::WM_INITDIALOG) return false;
  OnInitDialog();
  result = 0;
  return true;
}

void XTradeLossDlg::OnFinalMessage(win::HWND hwnd) {
  popup_ui::UnregisterWindow(hwnd);
  delete this;
}

void XTradeLossDlg::OnLanguageChanged() {
  SHostWnd::OnLanguageChanged();
  FillView();
}

void XTradeLossDlg::OnInitDialog() {
  popup_ui::RegisterWindow(m_hWnd);
  type_ = static_cast<int>(popup_ui::Int(data_, "type"));
  kit::SWindow* show = FindChildByName("loss_show");
  kit::SWindow* limit = FindChildByName("loss_limit");
  kit::SWindow* button = FindChildByName("btn_trade");
  if (type_ == 0 || type_ == 1) {
    popup_ui::Track(type_ == 0 ? "2_10_1" : "2_10_7");
    if (show && limit && button) {
      show->SetVisible(type_ == 0, true);
      limit->SetVisible(type_ == 1, true);
      button->SetWindowText(type_ == 0 ? L"5_113" : L"5_114");
      // OnAction posts whatever is stored here, so the page and the button's effect are chosen
      // together.
      button->SetUserData(type_ == 0 ? WM_OPEN_ORDER_DIALOG : WM_OPEN_ACTIVITY_PAGE);
    }
  }
  FillView();
  popup_ui::FitHeight(*this);
}

void XTradeLossDlg::FillView() {
  SetText(GetRoot(), "lb_amount", L"+$" + W(Text(data_, "sendAmount")));
  struct Line {
    const char* name;
    const wchar_t* label;
    const wchar_t* sign;
    const char* key;
  };
  const Line lines[] = {{"total_cash_back", L"3_165", L"+$", "totalCashBack"},
                        {"remain_amount", L"3_166", L"$", "remainAmount"},
                        {"recharge_amount", L"3_167", L"$", "rechargeAmount"}};
  for (const Line& line : lines)
    if (kit::SWindow* row = FindChildByName(line.name)) {
      SetText(row, "lb_t", popup_ui::Tr(line.label) + L" :");
      // The names "lb_t" and "lb_am" repeat in each row, so they are looked up within the row. A
      // totalCashBack of "120" reads "+$120".
      SetText(row, "lb_am", line.sign + W(Text(data_, line.key)));
    }
  if (type_ == 0) {
    if (kit::SWindow* page = FindChildByName("loss_show")) SetText(page, "tips", popup_ui::Tr(L"13_31"));
  } else if (type_ == 1) {
    const std::string need = Text(data_, "needRechargeAmount"), more = Text(data_, "maxRemainAmount");
    kit::SWindow* page = FindChildByName("loss_limit");
    kit::SWindow* tips = page ? page->FindChildByName("tips") : nullptr;
    // Unless both figures came, the tip's visibility is left as it was.
    if (tips && !need.empty() && !more.empty()) {
      double total = 0;
      StringToDouble(Text(data_, "totalCashBack"), &total);
      // Below the 500 ceiling there is more cashback to earn by depositing.
      if (static_cast<int64_t>(total) < 500) {
        tips->SetWindowText(popup_ui::Format(L"3_168", {W(need), W(more)}));
        tips->SetVisible(true, true);
      } else {
        tips->SetVisible(false, true);
      }
    }
  }
}

void XTradeLossDlg::OnAction() {
  kit::SWindow* button = FindChildByName("btn_trade");
  // Without a button the message is 0: nothing is posted and the pop-up only closes.
  const auto msg = static_cast<win::UINT>(button ? button->GetUserData() : 0);
  if (msg == WM_OPEN_ACTIVITY_PAGE) {
    popup_ui::Track("2_10_9");
    popup_ui::PostToMain(WM_OPEN_ACTIVITY_PAGE, 12, 0);
  } else if (msg != 0) {
    popup_ui::Track("2_10_3");
    popup_ui::PostToMain(msg, 0, 1);
  }
  // Posted, so the window, and this object with it, goes only after the button handler has
  // returned.
  win::PostMessage(m_hWnd, win::WM_CLOSE, 0, 0);
}

void XTradeLossDlg::OnCloseButton() {
  popup_ui::Track(type_ != 0 ? "2_10_8" : "2_10_2");
  win::PostMessage(m_hWnd, win::WM_CLOSE, 0, 0);
}
