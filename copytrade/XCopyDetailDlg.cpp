/*
 * Shows one copy order in full and ends with 1 when the user wants to copy it, 2 when the dialog
 * is dismissed. Fill writes record_ into the controls, both at start and each time UpdateOpen
 * brings a newer record. Clicks on the code and on the copied positions are posted back to the
 * dialog, whose message handler opens the matching pop-up. The reason is translated by one
 * request, whose reply is kept in translated_ for later fills. g_open connects the static
 * functions to the dialog now in use.
 */
#include "copytrade/XCopyDetailDlg.h"

#include <algorithm>

#include "base/StrCoding.h"
#include "base/TimeUtil.h"
#include "base/UserDataMgr.h"
#include "copytrade/CopyOrderCard.h"
#include "copytrade/CopyTradeMessages.h"
#include "ctrls/UiText.h"
#include "net/CUATracker.h"
#include "net/XHttpClient.h"
#include "platform/kit/Events.h"
#include "platform/kit/Text.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"
#include "quote/IGoods.h"

namespace {

// Set by the constructor; cleared by "btn_copy" or the destructor.
XCopyDetailDlg* g_open = nullptr;

// Where a pop-up goes under (or, near the bottom of the work area, above) an element.
win::POINT Under(kit::SHostWnd& host, kit::SWindow* anchor, int width, int height, int gap, bool flip) {
  // The element's rectangle is in the host's client coordinates, so both corners are converted
  // before they are compared with the screen's work area.
  kit::CRect rc = anchor->GetWindowRect();
  kit::CPoint topLeft(rc.left, rc.top), bottomRight(rc.right, rc.bottom);
  host.ClientToScreen(topLeft);
  host.ClientToScreen(bottomRight);
  // Centred below the element: one from 500 to 600 across with a 360 wide pop-up gives x = 550 -
  // 180 = 370.
  win::POINT at{(topLeft.x + bottomRight.x) / 2 - width / 2, bottomRight.y + gap};
  const win::RECT work = win::GetWorkArea();
  // With a bottom of 700, a gap of 8 and a height of 360 the pop-up would end at 1068. If the work
  // area ends at 1040 it goes above instead: from a top of 680, y = 680 - 8 - 360 = 312.
  if (flip && at.y + height >= work.bottom) at.y = topLeft.y - gap - height;
  return at;
}

}  // namespace

XCopyDetailDlg::XCopyDetailDlg() : XDlg("LAYOUT:XML_X_COPY_DETAIL_WND") {
  g_open = this;
  OnEvent(kit::EVT_CMD, "lb_code", [this](kit::EventArgs* e) {
    win::PostMessage(m_hWnd, WM_COPY_SHOW_KLINE, 1, static_cast<win::LPARAM>(e->sender->GetUserData()));
    e->bubbleUp = false;
    return true;
  });
  OnEvent(kit::EVT_CMD, "lb_myPositon", [this](kit::EventArgs* e) {
    win::PostMessage(m_hWnd, WM_COPY_SHOW_POSITIONS, 1, static_cast<win::LPARAM>(e->sender->GetUserData()));
    return true;
  });
  OnCommand("btn_copy", [this] {
    // Cleared before the dialog ends, so from here on UpdateOpen leaves the chosen record alone
    // and GetOpenId answers 0.
    g_open = nullptr;
    EndDialog(1);
  });
  OnCommandId(2, [this] { EndDialog(2); });
}

XCopyDetailDlg::~XCopyDetailDlg() {
  // A dialog constructed later may have taken g_open over; its entry must survive.
  if (g_open == this) g_open = nullptr;
}

// The record is replaced even before the window exists; OnInitDialog then fills from the newer
// one.
void XCopyDetailDlg::UpdateOpen(const JsonRecord& record) {
  if (!g_open) return;
  g_open->record_ = record;
  if (g_open->GetHwnd()) g_open->Fill();
}

int64_t XCopyDetailDlg::GetOpenId() { return g_open ? g_open->record_.id : 0; }

bool XCopyDetailDlg::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                          win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      return false;
    case win::WM_CLOSE:
      EndDialog(2);
      result = 0;
      return true;
    case win::WM_MOUSEMOVE: {
      // The reason is translated when the pointer comes over the translate button.
      kit::SWindow* trans = FindChildByName("btn_trans");
      const kit::CPoint pt(win::GET_X_LPARAM(lp), win::GET_Y_LPARAM(lp));
      if (trans && trans->IsVisible(true) && !trans->IsDisabled(true) && trans->GetWindowRect().PtInRect(pt))
        Translate();
      break;
    }
    case WM_COPY_SHOW_KLINE:
      ShowKLine();
      result = 0;
      return true;
    case WM_COPY_SHOW_POSITIONS:
      ShowCopiedPositions();
      result = 0;
      return true;
    default:
      break;
  }
  return XDlg::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XCopyDetailDlg::OnInitDialog() {
  flag_ = std::make_shared<nbase::WeakFlag>();
  // Both pop-ups are owned by this window, so they can be made only once it exists.
  kline_.CreatePopup(m_hWnd);
  positions_.CreatePopup(m_hWnd);
  Fill();
}

// Runs repeatedly on the same controls, so both branches for the reason set the option's and the
// button's state.
void XCopyDetailDlg::Fill() {
  const JsonRecord& r = record_;
  copy_card::FillTrader(*GetRoot(), r);
  IGoods* goods = copy_card::Goods(r);
  // An instrument the catalogue lacks leaves only the trader's part.
  if (!goods) return;
  if (kit::SWindow* code = FindChildByName("lb_code")) code->SetWindowText(copy_card::Text(r, "productName"));
  copy_card::FillOrder(*GetRoot(), r);
  const int mine = copy_card::FillMyPositions(*GetRoot(), r);
  // A positions pop-up left open would have nothing to show once the order has no copied positions
  // or its list is empty.
  if ((mine == 0 || positions_.GetCount() < 1) && positions_.GetHwnd() && win::IsWindowVisible(positions_.GetHwnd()))
    win::ShowWindow(positions_.GetHwnd(), win::SW_HIDE);
  SetChildText("lb_copies", copy_card::Text(r, "copyCount"));
  SetChildText("lb_open_time", kit::Utf8ToW(FormatMonthDayTime(static_cast<int64_t>(r.GetUInt64("createTime")))));
  SetChildText("lb_margin", L"$" + copy_card::Text(r, "margin"));
  SetChildText("lb_vol", copy_card::Text(r, "weight") + L" " + copy_card::Text(r, "unit"));
  const std::wstring reason = copy_card::Text(r, "reason");
  kit::SWindow* option = FindChildByName("lb_option");
  kit::SWindow* trans = FindChildByName("btn_trans");
  if (reason.empty()) {
    if (option) {
      option->EnableWindow(false);
      option->SetWindowText(ui_text::Tr(L"9_26"));
    }
    if (trans) trans->SetVisible(false, true);
  } else {
    if (option) {
      option->EnableWindow(true);
      // A translation already received stays on show when a newer record arrives.
      option->SetWindowText(translated_.empty() ? reason : translated_);
    }
    if (trans) trans->SetVisible(true, true);
  }
  copy_card::FillCopyButton(*GetRoot(), r, goods);
}

// Called on every mouse move over the enabled button. translationAsked_ is set first and not
// cleared here, so at most one request goes out for the dialog.
void XCopyDetailDlg::Translate() {
  if (translationAsked_) return;
  translationAsked_ = true;
  const std::string reason = WideToUtf8(record_.GetString("reason"));
  if (reason.empty()) return;
  CUATracker::GetInstance().Track("11_7_4", "");
  std::string language = CUserDataMgr::GetInstance().GetLanguage();
  // Only the first two characters are sent: "en-US" becomes "en".
  if (language.size() > 2) language.resize(2);
  if (kit::SWindow* trans = FindChildByName("btn_trans")) trans->EnableWindow(false, true);
  XHttpClient::GetInstance().Translate(reason, language, flag_, [this](const XResponse& reply) {
    // After a failed reply the original reason stays on show and the button stays disabled.
    if (!reply.IsSuccess()) return;
    translated_ = kit::Utf8ToW(WideToUtf8(reply.GetDataStringW("translatedText")));
    SetChildText("lb_option", translated_);
    if (kit::SWindow* trans = FindChildByName("btn_trans")) {
      trans->SetToolTipText(L"");
      trans->EnableWindow(false, true);
    }
    GetRoot()->Invalidate();
  });
}

void XCopyDetailDlg::ShowKLine() {
  kit::SWindow* code = FindChildByName("lb_code");
  if (!kline_.GetHwnd() || !code) return;
  // 360 by 360 repeats the size XChartPopWnd creates itself with. The move below keeps the
  // window's size, so the two must agree for the placement to fit.
  const win::POINT at = Under(*this, code, 360, 360, 8, true);
  win::SetWindowPos(kline_.GetHwnd(), nullptr, at.x, at.y, 0, 0, win::SWP_NOSIZE | win::SWP_SHOWWINDOW);
  kline_.SetOrder(copy_card::Goods(record_), WideToUtf8(record_.GetString("price")), copy_card::Direction(record_));
}

void XCopyDetailDlg::ShowCopiedPositions() {
  kit::SWindow* mine = FindChildByName("lb_myPositon");
  if (!positions_.GetHwnd() || !mine) return;
  CUATracker::GetInstance().Track("11_7_5", "");
  IGoods* goods = copy_card::Goods(record_);
  if (!goods) return;
  win::RECT now{};
  win::GetWindowRect(positions_.GetHwnd(), &now);
  // The pop-up keeps its present height up to 256: 180 stays 180, 400 becomes 256.
  const int height = std::min(static_cast<int>(now.bottom - now.top), 256);
  // The negative gap lets the pop-up overlap the label by 12 pixels, and it stays below the label
  // even near the bottom of the work area.
  const win::POINT at = Under(*this, mine, 540, height, -12, false);
  win::SetWindowPos(positions_.GetHwnd(), nullptr, at.x, at.y, 540, height, win::SWP_SHOWWINDOW);
  if (!win::IsWindowVisible(positions_.GetHwnd())) return;
  positions_.SetCopyOrder(goods->GetName(), record_.GetInt64("orderId"));
  positions_.Reload();
}
