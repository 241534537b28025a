#include "ctrls/XMsgBox.h"

#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Window.h"

namespace {
constexpr const char* kLayout = "LAYOUT:XML_MSG_BOX";

// Sets a text element's alignment and text; an empty text hides it (a non-empty one does not
// force it visible: the layout decides).
void ApplyText(kit::SWindow* wnd, const std::wstring& text, bool centre) {
  if (!wnd) return;
  if (centre) wnd->SetAttribute("align", "center");
  wnd->SetWindowText(text);
  if (text.empty()) wnd->SetVisible(false, true);
}
}  // namespace

XMsgBox::XMsgBox(std::wstring caption, std::wstring title, std::wstring content, std::string iconSkin,
                 int buttonSet, bool centre)
    : XDlg(kLayout),
      m_caption(std::move(caption)),
      m_title(std::move(title)),
      m_content(std::move(content)),
      m_iconSkin(std::move(iconSkin)),
      m_buttonSet(buttonSet),
      m_centre(centre) {}

void XMsgBox::SetButtonText(std::wstring text1, std::wstring text2) {
  m_buttonText1 = std::move(text1);
  m_buttonText2 = std::move(text2);
}

void XMsgBox::SetMessage(std::wstring title, std::wstring content) {
  m_title = std::move(title);
  m_content = std::move(content);
  if (GetHwnd()) ApplyMessage();
}

void XMsgBox::ApplyMessage() {
  ApplyText(FindChildByName("msgTitle"), m_title, m_centre);
  ApplyText(FindChildByName("msgContent"), m_content, m_centre);
  // The window was sized for one line of each: a longer message must not push the buttons out.
  if (!GetHwnd() || !GetRoot()) return;
  win::RECT rc;
  win::GetWindowRect(GetHwnd(), &rc);
  const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
  const int want = GetRoot()->GetDesiredSize(cx, -1).cy;
  if (want > cy)
    win::SetWindowPos(GetHwnd(), nullptr, 0, 0, cx, want, win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

void XMsgBox::ApplyButtons() {
  auto* tabs = FindChildByName2<kit::STabCtrl>("btnSwitch");
  if (!tabs) return;
  int page = -1, firstId = win::IDOK, secondId = 0;
  switch (m_buttonSet) {
    case kOkCancel: page = 1, firstId = win::IDCANCEL, secondId = win::IDOK; break;
    case kYesNo: page = 2, firstId = win::IDNO, secondId = win::IDYES; break;
    case kRetryCancel: page = 3, firstId = win::IDCANCEL, secondId = win::IDRETRY; break;
    default: break;
  }
  kit::SWindow* buttons = page >= 0 ? (tabs->SetCurSel(page), tabs->GetPage(page)) : tabs->GetPage(0);
  if (!buttons) return;
  auto apply = [buttons](int id, const std::wstring& text) {
    if (text.empty() || id == 0) return;
    if (kit::SWindow* b = buttons->FindChildByID(id)) b->SetWindowText(text);
  };
  apply(firstId, m_buttonText1);
  apply(secondId, m_buttonText2);
}

bool XMsgBox::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                   win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) {
    if (kit::SWindow* caption = FindChildByName("msgCaption")) caption->SetWindowText(m_caption);
    if (kit::SWindow* icon = FindChildByName("msgicon")) {
      if (m_iconSkin.empty()) {
        icon->SetVisible(false, true);
      } else {
        icon->SetAttribute("skin", m_iconSkin);
        icon->SetVisible(true, true);
      }
    }
    ApplyMessage();
    ApplyButtons();
  }
  return XDlg::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

bool XMsgBox::_HandleEvent(kit::EventArgs* evt) {
  if (evt->id == kit::EVT_CMD && evt->idFrom >= win::IDOK && evt->idFrom <= win::IDNO) {
    EndDialog(evt->idFrom);
    return true;
  }
  return XDlg::_HandleEvent(evt);
}
