#include "ctrls/XTipsWnd.h"

#include <algorithm>

#include "base/AppServices.h"
#include "ctrls/UiText.h"
#include "platform/win/Clock.h"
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
XTipsWnd* g_orderWords = nullptr;

// An order's word stays this long after it came: a notice that gathers several has more to read.
constexpr uint64_t kOrderWordMs = 4000;
// The words the notice lists; past them it says how many more orders it holds.
constexpr std::size_t kOrderWordLines = 4;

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
  if (g_orderWords == this) g_orderWords = nullptr;
}

XTipsWnd* XTipsWnd::Current() { return g_currentTips; }

XTipsWnd* XTipsWnd::OrderWords() { return g_orderWords; }

void XTipsWnd::AddOrderWord(OrderWord word) {
  m_words.erase(std::remove_if(m_words.begin(), m_words.end(),
                               [&](const OrderWord& w) { return w.order == word.order; }),
                m_words.end());
  m_words.insert(m_words.begin(), std::move(word));
}

bool XTipsWnd::ComposeOrderWords() {
  const uint64_t now = win::ClockNowMs();
  m_words.erase(std::remove_if(m_words.begin(), m_words.end(), [&](const OrderWord& w) { return w.untilMs <= now; }),
                m_words.end());
  if (m_words.empty()) return false;
  const OrderWord& newest = m_words.front();
  m_iconSkin = newest.iconSkin;
  if (m_words.size() == 1) {
    m_title = newest.title;
    m_content = newest.content;
  } else {
    // Success only when every order it holds went through; else the warning of one in doubt.
    for (const OrderWord& w : m_words)
      if (w.iconSkin != newest.iconSkin) m_iconSkin = "skin_icon_warn";
    m_title = ui_text::Format(L"order_words_title", {std::to_wstring(m_words.size())});
    m_content.clear();
    for (std::size_t i = 0; i < m_words.size() && i < kOrderWordLines; ++i) {
      const OrderWord& w = m_words[i];
      m_content += (i ? L"\n" : L"") + (w.content.empty() ? w.title : w.title + L": " + w.content);
    }
    if (m_words.size() > kOrderWordLines)
      m_content += L"\n" + ui_text::Format(L"order_words_more", {std::to_wstring(m_words.size() - kOrderWordLines)});
  }
  uint64_t next = UINT64_MAX;
  for (const OrderWord& w : m_words) next = std::min(next, w.untilMs);
  if (m_hWnd) win::SetTimer(m_hWnd, kCloseTimer, static_cast<UINT>(next - now));
  return true;
}

void XTipsWnd::FitHeight() {
  const int cy = MeasuredHeight();
  RECT rc;
  win::GetWindowRect(m_hWnd, &rc);
  if (cy != rc.bottom - rc.top)
    SetWindowPos(m_hWnd, nullptr, 0, 0, rc.right - rc.left, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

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
    if (m_gathers && ComposeOrderWords()) {
      Fill();
      FitHeight();
      result = 0;
      return true;
    }
    DestroyWindow();
    result = 0;
    return true;
  }
  return kit::SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XTipsWnd::OnFinalMessage(HWND) {
  if (g_currentTips == this) g_currentTips = nullptr;
  if (g_orderWords == this) g_orderWords = nullptr;
  delete this;
}

void XTipsWnd::OnLanguageChanged() {
  kit::SHostWnd::OnLanguageChanged();
  if (!m_hWnd || !win::IsWindow(m_hWnd)) return;
  if (m_gathers) ComposeOrderWords();  // its own title and lines are the table's; the words stay as told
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

XTipsWnd* XTipsWnd::Open(const std::string& iconSkin, const std::wstring& title, const std::wstring& content,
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
    return nullptr;
  }
  win::SendMessage(h, WM_INITDIALOG, 0, 0);
  tips->ShowWindow(SW_SHOWNA);
  if (!lasting) win::SetTimer(h, kCloseTimer, kShowMs);
  return tips;
}

void ShowTipsWnd(const std::string& iconSkin, const std::wstring& title, const std::wstring& content,
                 const std::wstring& creditAmount) {
  XTipsWnd::Open(iconSkin, title, content, creditAmount, false);
}

void ShowLastingTipsWnd(const std::string& iconSkin, const std::wstring& title, const std::wstring& content,
                        std::vector<std::wstring> values) {
  XTipsWnd::Open(iconSkin, title, content, L"", true, std::move(values));
}

void ShowOrderWordTips(uint64_t order, const std::string& iconSkin, const std::wstring& title,
                       const std::wstring& content) {
  XTipsWnd::OrderWord word{order, iconSkin, title, content, win::ClockNowMs() + kOrderWordMs};
  if (XTipsWnd* open = g_orderWords; open && open->GetHwnd()) {
    open->AddOrderWord(std::move(word));
    open->ComposeOrderWords();
    open->Fill();
    open->FitHeight();
    return;
  }
  XTipsWnd* tips = XTipsWnd::Open(iconSkin, title, content, L"", false);
  if (!tips) return;
  tips->m_gathers = true;
  tips->m_words.push_back(std::move(word));
  g_orderWords = tips;
  tips->ComposeOrderWords();  // its close timer: the word's four seconds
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
