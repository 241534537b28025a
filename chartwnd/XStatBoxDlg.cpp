/*
 * Shows the figures of the bar range selected in a chart block and lets the user move either end
 * of it. SetBlock attaches the block, subscribes to its instrument's quotes, fills the box and
 * only then shows it. The range is not copied here: Move writes a new end into the block, after
 * which Refresh and UpdateArrows read it back. OnQuote leads to the same Refresh when the range
 * reaches the newest bar. flag_ is handed to the quote subscription and is replaced at each
 * SetBlock and OnHide.
 */
#include "chartwnd/XStatBoxDlg.h"

#include "chart/BarText.h"
#include "chart/BlockChart.h"
#include "chart/ChartContext.h"
#include "chartwnd/ChartWndShell.h"
#include "net/CUATracker.h"
#include "net/XNetClient.h"
#include "platform/win/Window.h"
#include "quote/IGoods.h"

// A null quotes pointer is kept as it is; SetBlock looks up the shared client when it subscribes.
XStatBoxDlg::XStatBoxDlg(XNetClient* quotes) : kit::SHostWnd("LAYOUT:XML_STAT_BOX"), quotes_(quotes) {
  OnCommand("begin_time_up", [this] { OnBeginUp(); });
  OnCommand("begin_time_down", [this] { OnBeginDown(); });
  OnCommand("end_time_up", [this] { OnEndUp(); });
  OnCommand("end_time_down", [this] { OnEndDown(); });
  OnCommand("bt_hide", [this] { OnHide(); });
}

XStatBoxDlg::~XStatBoxDlg() {
  // The quote callback captures a bare this, so the box gives up its hold on the flag before the
  // rest of it goes.
  flag_.reset();
  // A destroyed box must not stay in the broadcast set, where a reused handle would get it.
  if (GetHwnd()) ChartWndShell::Get().Unregister(GetHwnd());
}

bool XStatBoxDlg::CreateFor(win::HWND owner) {
  if (!Create(owner, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW)) return false;
  // Windows sends WM_INITDIALOG to real dialogs only, so it is sent by hand. The handler registers
  // the handle, which must exist by then.
  SendMessageToSelf(win::WM_INITDIALOG, 0, 0);
  return true;
}

// A null block only detaches: the window stays as it is, and Move and OnQuote then do nothing.
void XStatBoxDlg::SetBlock(chart::CBlockChart* block, int x, int y) {
  block_ = block;
  if (!block_) return;
  flag_ = std::make_shared<nbase::WeakFlag>();
  if (IGoods* goods = block_->GetContext()->GetGoods()) {
    XNetClient& channel = quotes_ ? *quotes_ : XNetClient::GetInstance();
    channel.Subscribe(goods->GetCode(), flag_, [this] { OnQuote(); });
  }
  Refresh();
  UpdateArrows();
  if (!GetHwnd()) return;
  win::RECT rc{};
  win::GetWindowRect(GetHwnd(), &rc);
  // The box keeps its size and lands slightly off the given point: 100, 50 puts its corner at 104,
  // 52.
  win::MoveWindow(GetHwnd(), x + 4, y + 2, rc.right - rc.left, rc.bottom - rc.top, win::TRUE);
  ShowWindow(win::SW_SHOW);
}

void XStatBoxDlg::Refresh() {
  auto repaint = [this] {
    if (GetHwnd()) UpdateWindowNow();
  };
  if (!block_) return repaint();
  chart::CChartContext* context = block_->GetContext();
  if (kit::SWindow* name = FindChildByName("wnd_stock_name"))
    if (IGoods* goods = context->GetGoods()) name->SetWindowText(goods->GetName());
  const int first = block_->GetSelectBegin(), last = block_->GetSelectEnd();
  const KData* a = context->GetBar(first);
  const KData* b = context->GetBar(last);
  // Without a bar at either end the earlier figures stay in place.
  if (!a || !b) return;
  const bool intraday = context->GetPeriod() < 8;
  if (kit::SWindow* w = FindChildByName("begin_time")) w->SetWindowText(intraday ? chart::GetShortTimeText(*a) : chart::GetDateText(*a));
  if (kit::SWindow* w = FindChildByName("end_time")) w->SetWindowText(intraday ? chart::GetShortTimeText(*b) : chart::GetDateText(*b));
  // Both ends belong to the range: bars 10 to 14 count as 5.
  if (kit::SWindow* w = FindChildByName("k_nums")) w->SetWindowText(std::to_wstring(last - first + 1));
  const std::pair<const char*, chart::CBlockChart::ColoredText> figures[] = {
      {"k_open", block_->GetSelectBeginText()}, {"k_close", block_->GetSelectEndText()},
      {"k_high", block_->GetSelectHighText()},  {"k_low", block_->GetSelectLowText()},
      {"k_zdf", block_->GetSelectChangeText()}, {"k_zf", block_->GetSelectAmplitudeText()}};
  for (const auto& [name, figure] : figures) {
    kit::SWindow* w = FindChildByName(name);
    if (!w) continue;
    w->SetWindowText(figure.text);
    w->SetAttribute("colorText", std::string(figure.color.begin(), figure.color.end()));
  }
  repaint();
}

// These states hold the limits of the range, since Move adds its step unchecked. With data from 0,
// 100 bars and a range of 98 to 99, only "begin_time_up" is enabled: the difference of 1 stops
// both inward arrows, so they leave at least two bars, and 99 is the last index.
void XStatBoxDlg::UpdateArrows() {
  if (!block_) return;
  chart::CChartContext* context = block_->GetContext();
  const int first = block_->GetSelectBegin(), last = block_->GetSelectEnd();
  const std::pair<const char*, bool> arrows[] = {{"begin_time_up", context->GetDataBegin() < first},
                                                 {"begin_time_down", last - first > 1},
                                                 {"end_time_up", last - first > 1},
                                                 {"end_time_down", last < context->GetBarCount() - 1}};
  for (const auto& [name, enabled] : arrows)
    if (kit::SWindow* w = FindChildByName(name)) w->EnableWindow(enabled, true);
}

void XStatBoxDlg::Move(bool begin, int delta) {
  if (!block_) return;
  if (begin) block_->SetSelectBegin(block_->GetSelectBegin() + delta);
  else block_->SetSelectEnd(block_->GetSelectEnd() + delta);
  Refresh();
  UpdateArrows();
}

void XStatBoxDlg::OnBeginUp() { Move(true, -1); }
void XStatBoxDlg::OnBeginDown() { Move(true, 1); }
void XStatBoxDlg::OnEndUp() { Move(false, -1); }
void XStatBoxDlg::OnEndDown() { Move(false, 1); }

void XStatBoxDlg::OnQuote() {
  // With 100 bars a range ending at 99 is refreshed. Once a 101st bar arrives, the same range ends
  // one short of the newest and its figures stand still.
  if (block_ && block_->GetSelectEnd() + 1 == block_->GetContext()->GetBarCount()) Refresh();
}

void XStatBoxDlg::OnHide() {
  CUATracker::GetInstance().Track("1_41_4", "");
  // Dropping the old flag parts the box from the subscription made with it; the next SetBlock
  // subscribes anew.
  flag_ = std::make_shared<nbase::WeakFlag>();
  if (block_) block_->ClearSelection();
  Hide();
}

void XStatBoxDlg::Hide() {
  if (GetHwnd()) ShowWindow(win::SW_HIDE);
}

bool XStatBoxDlg::IsVisible() const { return GetHwnd() && win::IsWindowVisible(GetHwnd()); }

bool XStatBoxDlg::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                       win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) {
    ChartWndShell::Get().Register(hwnd);
    result = 0;
    return true;
  }
  // The handle leaves the broadcast set here, and the message still goes on to the base class.
  if (msg == win::WM_DESTROY) ChartWndShell::Get().Unregister(hwnd);
  return kit::SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
