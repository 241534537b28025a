/*
 * Fills the window from two sources: HTTP replies, kept in profile_ and rows_ so they can be shown
 * again, and quote notices that redraw the price line straight from the instrument. Two flags tie
 * the callbacks to the window: requestFlag_ is made at WM_INITDIALOG and serves both requests,
 * quoteFlag_ is renewed with each subscription. Showing the window starts the row timer and the
 * subscription, hiding it stops both. SetGoods repeats the start itself when the window is already
 * visible.
 */
#include "chartwnd/XF10Dlg.h"

#include "chartwnd/ChartWndShell.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SScrollView.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"

namespace {

// Each entry is both the member name in the reply and the name of the control that shows it, so
// the spelling has to match on both sides.
const char* const kProfile[] = {"companyName", "exchagenName", "belonged", "listedDate", "companyCreateDate", "description"};

// A member as text: strings as they are, numbers written out, anything else empty.
std::wstring Member(const Json::Value& object, const char* name) {
  if (!object.isObject() || !object.isMember(name)) return {};
  const Json::Value& v = object[name];
  if (v.isString()) return kit::Utf8ToW(v.asString());
  if (v.isNumeric() || v.isBool()) return kit::Utf8ToW(v.asString());
  return {};
}

std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

XF10Dlg::XF10Dlg(XNetClient* quotes) : XDlg("LAYOUT:XML_F10"), quotes_(quotes) {}

XF10Dlg::~XF10Dlg() {
  // The callbacks issued with these flags capture this, so the flags are given up before the
  // members they use are destroyed.
  quoteFlag_.reset();
  requestFlag_.reset();
}

bool XF10Dlg::CreateHidden(win::HWND owner) {
  if (!Create(owner, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW)) return false;
  // Sent by hand to run the initialisation that makes requestFlag_; until then RequestParams and
  // RequestInfo return without asking.
  SendMessageToSelf(win::WM_INITDIALOG, 0, 0);
  return true;
}

void XF10Dlg::SetGoods(IGoods* goods) {
  if (goods == goods_) return;
  goods_ = goods;
  RequestParams();
  RequestInfo();
  ShowQuote();
  if (auto* panel = FindChildByName2<kit::SScrollView>("sv_panel")) panel->SetScrollPos(true, 0, true);
  // A hidden window only notes the instrument and asks for its data; OnShowWindow starts the timer
  // and the quotes later.
  if (GetHwnd() && win::IsWindowVisible(GetHwnd())) {
    win::SetTimer(GetHwnd(), kRowsTimer, kRowsPeriodMs);
    SubscribeQuotes();
  }
}

void XF10Dlg::SubscribeQuotes() {
  // Replacing the flag lets go of the previous instrument's subscription. It comes before the null
  // check so that clearing the instrument does this too.
  quoteFlag_ = std::make_shared<nbase::WeakFlag>();
  if (!goods_) return;
  XNetClient& channel = quotes_ ? *quotes_ : XNetClient::GetInstance();
  channel.Subscribe(goods_->GetCode(), quoteFlag_, [this] { ShowQuote(); });
}

void XF10Dlg::RequestParams() {
  if (!goods_ || !requestFlag_) return;
  Json::Value params(Json::objectValue);
  params["code"] = goods_->GetCode();
  // Remembered with the request, so the reply can be compared with the instrument shown when it
  // arrives.
  IGoods* asked = goods_;
  XHttpClient::GetInstance().PostAsync("/api/product/des/stockpk", params, requestFlag_,
                                       [this, asked](const XResponse& r) { OnParamsReply(asked, r); }, false);
}

void XF10Dlg::RequestInfo() {
  if (!goods_ || !requestFlag_) return;
  Json::Value params(Json::objectValue);
  params["code"] = goods_->GetCode();
  IGoods* asked = goods_;
  XHttpClient::GetInstance().PostAsync("/api/product/des/info", params, requestFlag_,
                                       [this, asked](const XResponse& r) { OnInfoReply(asked, r); }, false);
}

void XF10Dlg::OnInfoReply(IGoods* asked, const XResponse& reply) {
  // A slow reply for the instrument shown before would put another company's profile here.
  if (asked != goods_ || !reply.IsSuccess()) return;
  profile_ = reply.GetData()["stockDesObj"];
  ShowInfo();
}

void XF10Dlg::OnParamsReply(IGoods* asked, const XResponse& reply) {
  if (asked != goods_ || !reply.IsSuccess()) return;
  rows_ = reply.GetData();
  ShowParams();
}

void XF10Dlg::ShowInfo() {
  // A member absent from the profile yields empty text, which clears what the control showed
  // before.
  for (const char* name : kProfile)
    if (kit::SWindow* w = FindChildByName(name)) w->SetWindowText(Member(profile_, name));
}

void XF10Dlg::ShowParams() {
  kit::SWindow* list = FindChildByName("params_wnd");
  if (!list || !rows_.isArray()) return;
  for (Json::ArrayIndex i = 0; i < rows_.size(); ++i) {
    kit::SWindow* row = list->GetChild(static_cast<int>(i));
    // The layout fixes the number of rows: with 12 entries and 10 row windows, the last two
    // entries are not shown.
    if (!row) break;
    if (kit::SWindow* value = row->FindChildByName("lb_value")) value->SetWindowText(Member(rows_[i], "value"));
    if (kit::SWindow* name = row->FindChildByName("lb_name")) name->SetWindowText(Member(rows_[i], "lable"));
  }
}

void XF10Dlg::ShowQuote() {
  if (!goods_) return;
  if (kit::SWindow* code = FindChildByName("lb_code")) code->SetWindowText(W(goods_->GetNameText()));
  kit::SWindow* price = FindChildByName("lb_prc");
  if (!price) return;
  const std::u16string change = goods_->GetText(GoodsFieldId::kChange);
  price->SetWindowText(W(goods_->GetText(GoodsFieldId::kBid)) + L" (" + W(change) + L" " +
                       W(goods_->GetText(GoodsFieldId::kChangePercent)) + L")");
  // The colour follows the text: empty or exactly "0" is neutral, a leading minus is down,
  // anything else is up.
  const char* color = change.empty() || change == u"0" ? "@color/x_color_eq"
                      : change[0] == u'-'              ? "@color/x_color_down"
                                                       : "@color/x_color_up";
  price->SetAttribute("colorText", color);
}

void XF10Dlg::OnShowWindow(bool shown) {
  if (shown) {
    // Asked at once because the timer first fires only after a full period.
    RequestParams();
    SubscribeQuotes();
    win::SetTimer(GetHwnd(), kRowsTimer, kRowsPeriodMs);
  } else {
    win::KillTimer(GetHwnd(), kRowsTimer);
    if (goods_) quoteFlag_.reset();
  }
}

void XF10Dlg::OnLanguageChanged() {
  XDlg::OnLanguageChanged();
  RequestParams();
  RequestInfo();
  // The stored data is shown again now; the new replies replace it when they arrive.
  ShowInfo();
  ShowParams();
  ShowQuote();
}

bool XF10Dlg::_HandleEvent(kit::EventArgs* evt) {
  if (evt->id == kit::EVT_CMD && (evt->idFrom == 1 || evt->idFrom == 2)) {
    // Buttons 1 and 2 only hide the window, so the same object can be shown again with its data.
    ShowWindow(win::SW_HIDE);
    return true;
  }
  return XDlg::_HandleEvent(evt);
}

bool XF10Dlg::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                   win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      requestFlag_ = std::make_shared<nbase::WeakFlag>();
      ChartWndShell::Get().Register(hwnd);
      result = 0;
      return true;
    case win::WM_SHOWWINDOW:
      // Breaks rather than returns, so the base class sees the message as well.
      OnShowWindow(wp != 0);
      break;
    case win::WM_TIMER:
      if (wp == kRowsTimer && goods_) RequestParams();
      break;
    case win::WM_DESTROY:
      // Out of the broadcast set before the handle can be reused.
      ChartWndShell::Get().Unregister(hwnd);
      break;
    default:
      break;
  }
  return XDlg::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
