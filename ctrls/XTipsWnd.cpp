#include "ctrls/XTipsWnd.h"

#include <algorithm>

#include "base/AppServices.h"
#include "ctrls/UiText.h"
#include "platform/win/Window.h"

using namespace win;

namespace {

constexpr UINT_PTR kCloseTimer = 1000;
constexpr UINT kShowMs = 2000;
constexpr int kTipsWidth = 406;
// A lasting notice keeps this far from the main window's left edge and bottom (the status bar's
// 28 px and a margin).
constexpr int kLastingMargin = 16, kLastingBottom = 28 + 16;
constexpr DWORD kPopupExStyle = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOPMOST;

XTipsWnd* g_currentTips = nullptr;

class XToastWnd : public kit::SHostWnd {
 public:
  XToastWnd() : kit::SHostWnd("LAYOUT:XML_TOAST_WND") {}

  void Show(HWND owner, const std::wstring& text) {
    m_owner = owner;
    m_text = text;
    if (kit::SWindow* label = FindChildByName("text_toast")) label->SetWindowText(m_text);
    // The pill grows with its text; the layout's size is the smallest it gets.
    kit::CSize want = GetRoot()->GetDesiredSize(-1, -1);
    RECT rc;
    win::GetWindowRect(m_hWnd, &rc);
    int cx = std::max<int>(m_minSize.cx, want.cx), cy = std::max<int>(m_minSize.cy, want.cy);
    if (cx != rc.right - rc.left || cy != rc.bottom - rc.top)
      SetWindowPos(m_hWnd, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Placed before it shows: shown first, it stood a moment where it was last, and the screen
    // kept what lay there as its picture.
    CenterWindow(m_owner);
    SendMessage(m_hWnd, WM_PAINT, 0, 0);
    SetTimer(m_hWnd, kCloseTimer, kShowMs);
    ShowWindow(SW_SHOWNA);
  }

  bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
    if (msg == WM_INITDIALOG) {
      RECT rc;
      win::GetWindowRect(hwnd, &rc);
      m_minSize = kit::CSize(rc.right - rc.left, rc.bottom - rc.top);
      if (kit::SWindow* label = FindChildByName("text_toast")) label->SetWindowText(m_text);
    } else if (msg == WM_TIMER && wp == kCloseTimer) {
      KillTimer(hwnd, kCloseTimer);
      ShowWindow(SW_HIDE);
    }
    return kit::SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
  }

  bool _HandleEvent(kit::EventArgs* evt) override {
    if (evt->id == kit::EVT_CMD && evt->idFrom >= IDOK && evt->idFrom <= IDNO) return true;
    return kit::SHostWnd::_HandleEvent(evt);
  }

 private:
  HWND m_owner = nullptr;
  std::wstring m_text = L" ";
  kit::CSize m_minSize;
};

std::unique_ptr<XToastWnd> g_toast;

}  // namespace

XTipsWnd::XTipsWnd(std::wstring title, std::wstring content)
    : kit::SHostWnd("LAYOUT:XML_TIPS_WND"), m_title(std::move(title)), m_content(std::move(content)) {
  OnCommand("btn_close", [this] { DestroyWindow(); });
}

XTipsWnd::~XTipsWnd() {
  if (g_currentTips == this) g_currentTips = nullptr;
}

XTipsWnd* XTipsWnd::Current() { return g_currentTips; }

void XTipsWnd::Fill() {
  auto setText = [this](const char* name, const std::wstring& text) {
    if (kit::SWindow* w = FindChildByName(name)) {
      w->SetWindowText(text);
      w->SetVisible(!text.empty(), true);
    }
  };
  setText("msgTitle", m_title);
  setText("msgContent", m_values.empty() ? m_content : ui_text::Format(m_content, m_values));
  if (kit::SWindow* icon = FindChildByName("tips_icon")) icon->SetAttribute("skin", m_iconSkin);
  if (kit::SWindow* close = FindChildByName("wnd_close")) close->SetVisible(m_lasting, true);
  kit::SWindow* amount = FindChildByName("lb_credit_amt");
  kit::SWindow* label = FindChildByName("lb_credit");
  if (m_creditAmount.empty()) {
    if (amount) amount->SetVisible(false, true);
    if (label) label->SetVisible(false, true);
  } else {
    if (amount) amount->SetWindowText(m_creditAmount);
    if (label) label->SetVisible(true, true);
  }
}

bool XTipsWnd::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_INITDIALOG) {
    if (!m_lasting) g_currentTips = this;
    Fill();
  } else if (msg == WM_TIMER && wp == kCloseTimer) {
    HandleMessage(msg, wp, lp);
    KillTimer(hwnd, kCloseTimer);
    DestroyWindow();
    result = 0;
    return true;
  }
  return kit::SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XTipsWnd::OnFinalMessage(HWND) {
  if (g_currentTips == this) g_currentTips = nullptr;
  delete this;
}

void XTipsWnd::OnLanguageChanged() {
  kit::SHostWnd::OnLanguageChanged();
  if (!m_hWnd || !win::IsWindow(m_hWnd)) return;
  Fill();
  // Another language takes another number of lines: the notice grows or shrinks to its texts,
  // a lasting one keeping its corner.
  const int cy = MeasuredHeight();
  RECT rc;
  win::GetWindowRect(m_hWnd, &rc);
  if (cy == rc.bottom - rc.top) return;
  if (m_lasting) {
    const POINT at = LastingPlace(cy);
    SetWindowPos(m_hWnd, nullptr, at.x, at.y, rc.right - rc.left, cy, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    SetWindowPos(m_hWnd, nullptr, 0, 0, rc.right - rc.left, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

int XTipsWnd::MeasuredHeight() { return GetRoot() ? std::max(1, GetRoot()->GetDesiredSize(kTipsWidth, -1).cy) : 1; }

POINT XTipsWnd::LastingPlace(int height) {
  // The lower left corner, above the status bar: dialogs open centred over the main window,
  // transient tips drop in at its top and the order panel stands at its right, and none is
  // hidden by a notice left standing. In the lower right a long notice hid Place order.
  HWND main = AppServices::GetMainHwnd();
  if (!main || !win::IsWindow(main)) return POINT{0, 0};
  RECT rc;
  win::GetWindowRect(main, &rc);
  return POINT{rc.left + kLastingMargin, rc.bottom - kLastingBottom - height};
}

bool XTipsWnd::_HandleEvent(kit::EventArgs* evt) {
  if (evt->id == kit::EVT_CMD && evt->idFrom >= IDOK && evt->idFrom <= IDNO) return true;
  return kit::SHostWnd::_HandleEvent(evt);
}

void XTipsWnd::Open(const std::string& iconSkin, const std::wstring& title, const std::wstring& content,
                    const std::wstring& creditAmount, bool lasting, std::vector<std::wstring> values) {
  auto* tips = new XTipsWnd(title, content);
  tips->m_creditAmount = creditAmount;
  tips->m_iconSkin = iconSkin;
  tips->m_lasting = lasting;
  tips->m_values = std::move(values);

  // The height follows the texts: fill the tree before measuring it.
  int cy = 1;
  if (tips->SetLayout("LAYOUT:XML_TIPS_WND")) {
    tips->Fill();
    cy = tips->MeasuredHeight();
  }
  int x = 0, y = 0;
  HWND main = AppServices::GetMainHwnd();
  if (lasting) {
    const POINT at = LastingPlace(cy);
    x = at.x;
    y = at.y;
  } else if (XTipsWnd* prev = XTipsWnd::Current(); prev && prev->GetHwnd()) {
    RECT rc;
    win::GetClientRect(prev->GetHwnd(), &rc);
    POINT leftBottom{rc.left, rc.bottom};
    win::ClientToScreen(prev->GetHwnd(), &leftBottom);
    x = leftBottom.x;
    y = leftBottom.y + 4;
  } else if (main && win::IsWindow(main)) {
    RECT rc;
    win::GetWindowRect(main, &rc);
    y = rc.top + 60;
    x = (rc.left + rc.right) / 2 - kTipsWidth / 2;
  }
  HWND h = tips->Create(main, WS_POPUP, kPopupExStyle, x, y, kTipsWidth, cy);
  if (!h) {
    delete tips;
    return;
  }
  win::SendMessage(h, WM_INITDIALOG, 0, 0);
  tips->ShowWindow(SW_SHOWNA);
  if (!lasting) win::SetTimer(h, kCloseTimer, kShowMs);
}

void ShowTipsWnd(const std::string& iconSkin, const std::wstring& title, const std::wstring& content,
                 const std::wstring& creditAmount) {
  XTipsWnd::Open(iconSkin, title, content, creditAmount, false);
}

void ShowLastingTipsWnd(const std::string& iconSkin, const std::wstring& title, const std::wstring& content,
                        std::vector<std::wstring> values) {
  XTipsWnd::Open(iconSkin, title, content, L"", true, std::move(values));
}

const char* FateIcon(ChangeFate fate) {
  switch (fate) {
    case ChangeFate::kCarriedOut:
      return "skin_icon_success";
    case ChangeFate::kNotCarriedOut:
      return "skin_icon_failed";
    default:
      return "skin_icon_warn";
  }
}

void ShowFateTips(ChangeFate fate, const std::wstring& title) {
  // Answered, or nothing new: the caller tells it, or nothing is told.
  const std::wstring text = FateTextId(fate);
  if (!text.empty()) ShowTipsWnd(FateIcon(fate), title, text, L"");
}

void CreateToast() {
  if (g_toast) return;
  auto toast = std::make_unique<XToastWnd>();
  HWND h = toast->Create(nullptr, WS_POPUP, kPopupExStyle, 0, 0, 0, 0);
  if (!h) return;
  g_toast = std::move(toast);
  SendMessage(h, WM_INITDIALOG, 0, 0);
}

void ShowToast(HWND owner, const std::wstring& text) {
  if (g_toast && g_toast->GetHwnd()) g_toast->Show(owner, text);
}

void DestroyToast() {
  if (!g_toast) return;
  g_toast->DestroyWindow();
  g_toast.reset();
}

kit::SHostWnd* GetToast() { return g_toast.get(); }
