/*
 * Runs a small pop-up chart for one copy order at a time. CreatePopup makes the hidden window and
 * fills the period list; SetOrder then points the embedded chart at an instrument and its open
 * price, while OnPeriodChosen changes only the period. The pop-up hides itself when the focus goes
 * elsewhere, and its window and chart remain for the next order.
 */
#include "copytrade/XChartPopWnd.h"

#include "base/KLinePeriod.h"
#include "chart/BlockKLine.h"
#include "chartwnd/SBlockHost.h"
#include "platform/kit/Events.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/win/Window.h"
#include "quote/IGoods.h"

namespace {
constexpr const wchar_t* kPeriods[] = {L"M1", L"M5", L"M15", L"M30", L"H1", L"H4", L"D1", L"W1"};
// Index of "D1" in kPeriods, counted from 0; it has to move with the list.
constexpr int kDay = 6;
}  // namespace

XChartPopWnd::XChartPopWnd() : SHostWnd("LAYOUT:XML_FOLLOW_KLINE") {
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_period", [this](kit::EventArgs*) {
    OnPeriodChosen();
    return true;
  });
}

bool XChartPopWnd::CreatePopup(win::HWND owner) {
  if (!Create(owner, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW, 0, 0, 360, 360)) return false;
  // Sent by hand, as Windows does so only for real dialogs; the handler fills the period list.
  SendMessageToSelf(win::WM_INITDIALOG, 0, 0);
  return true;
}

chart::CBlockKLine* XChartPopWnd::Chart() const {
  auto* host = FindChildByName2<SBlockHost>("xChartWnd");
  return host ? host->GetBlock() : nullptr;
}

bool XChartPopWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                        win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      result = 0;
      return true;
    case win::WM_KILLFOCUS: {
      // For WM_KILLFOCUS wParam is the window gaining the focus. It is null when none does, and
      // the pop-up then closes.
      const auto gaining = reinterpret_cast<win::HWND>(wp);
      chart::CBlockKLine* chart = Chart();
      // A click into the chart, or the period's drop-down, keeps the pop-up; anywhere else
      // closes it.
      const bool own = gaining && (win::GetParent(gaining) == hwnd || (chart && gaining == chart->GetHwnd()));
      if (!own) {
        win::ShowWindow(hwnd, win::SW_HIDE);
        // For an owned pop-up GetParent answers the owner, which gets the focus back.
        if (win::HWND owner = win::GetParent(hwnd); owner && win::IsWindow(owner)) win::SetFocus(owner);
      }
      break;
    }
    case chart::WM_CHART_LOST_FOCUS:
      // The focus may have moved from the chart to the pop-up itself, which then stays open.
      if (win::GetFocus() != hwnd) win::ShowWindow(hwnd, win::SW_HIDE);
      result = 0;
      return true;
    default:
      break;
  }
  return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XChartPopWnd::OnInitDialog() {
  auto* period = FindChildByName2<kit::SComboBox>("cb_period");
  if (!period) return;
  period->ResetContent();
  for (const wchar_t* p : kPeriods) period->AddString(p);
  period->SetCurSel(kDay);
  period->RequestRelayout();
}

void XChartPopWnd::OnPeriodChosen() {
  auto* period = FindChildByName2<kit::SComboBox>("cb_period");
  if (!period || period->GetCurSel() < 0) return;
  if (kit::SWindow* head = FindChildByName("wnd_follow_head")) head->RequestRelayout();
  chart::CBlockKLine* chart = Chart();
  if (!chart) return;
  // The period comes from the entry's label, not its position in the list.
  chart->SetPeriod(ToPeriodIndex(kit::WToUtf8(period->GetLBText(period->GetCurSel()))));
}

void XChartPopWnd::SetOrder(IGoods* goods, const std::string& openPrice, int direction) {
  if (!goods) return;
  goods_ = goods;
  if (chart::CBlockKLine* chart = Chart()) {
    chart->SetGoods(goods->GetId());
    // Any direction but 2 is marked as a buy, the same rule as copy_card::Direction.
    chart->SetReferencePrice(openPrice, direction == 2 ? 2 : 1);
  }
  if (kit::SWindow* code = FindChildByName("x_kline_code")) {
    code->SetWindowText(kit::Utf8ToW(goods->GetName()));
    GetRoot()->RequestRelayout();
  }
}
