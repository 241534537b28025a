#include "message/XAlertWnd.h"

#include <algorithm>
#include <string>

#include "base/AppMessages.h"
#include "net/XHttpClient.h"
#include "platform/kit/SWindow.h"
#include "platform/win/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"
#include "ctrls/PopupUi.h"
#include "web/CDlgWebView.h"
#include "web/WebShell.h"

using popup_ui::SetText;
using popup_ui::Text;
using popup_ui::W;

namespace {

constexpr int kCloseId = 8;

// "-12.5" -> "-$12.5" in the down colour, "3" -> "$3" in the up colour.
void ShowProfit(kit::SWindow* label, const std::string& text) {
  if (!label) return;
  if (text.empty()) {
    label->SetWindowText(L"");
    return;
  }
  const bool loss = text[0] == '-';
  label->SetWindowText(loss ? L"-$" + W(text.substr(1)) : L"$" + W(text));
  label->SetAttribute("colorText", loss ? "@color/x_color_down" : "@color/x_color_up");
}

}  // namespace

XAlertWnd::XAlertWnd() : SHostWnd("LAYOUT:XML_ALERT_WND") {
  OnCommandId(kCloseId, [this] { OnClose(); });
  OnCommand("btn_next", [this] { OnNext(); });
  OnCommand("btn_prev", [this] { OnPrev(); });
  OnCommand("panel_content", [this] { OnOpenContent(); });
}

XAlertWnd::~XAlertWnd() = default;

bool XAlertWnd::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT& result) {
  switch (msg) {
    case win::WM_LBUTTONDOWN:
      pressed_ = true;
      return false;
    case win::WM_LBUTTONUP:
    case win::WM_CAPTURECHANGED:
      // The click is the kit's first: what it closes or pages is what was under the press.
      result = HandleMessage(msg, wp, lp);
      pressed_ = false;
      if (turnWaits_) TurnToNewest();
      return true;
    default:
      break;
  }
  if (msg != win::WM_INITDIALOG) return false;
  weak_ = std::make_shared<nbase::WeakFlag>();
  // An empty pop-up is not shown: it would only cover the desktop's corner.
  ShowPage();
  result = 0;
  return true;
}

void XAlertWnd::PushMessages(const std::vector<Json::Value>& messages) {
  if (messages.empty()) return;
  for (const Json::Value& m : messages) {
    AlertEntry e;
    e.kind = AlertEntry::kPushedNotice;
    e.data = m;
    Queue(std::move(e));
  }
  TurnToNewest();
}

void XAlertWnd::PushAlertEntries(const std::vector<AlertEntry>& entries) {
  for (const AlertEntry& e : entries)
    if (!IsQueued(e)) Queue(e);
  TurnToNewest();
}

void XAlertWnd::ClearMessages() {
  page_ = 0;
  queue_.clear();
  turnWaits_ = false;
  turnedAtMs_ = seenSerial_ = 0;
  if (GetHwnd()) win::ShowWindow(GetHwnd(), win::SW_HIDE);
}

namespace {

// When the server made a pushed notice ("createTime"); 0 when it does not say.
int64_t MadeAt(const AlertEntry& e) {
  if (e.kind != AlertEntry::kPushedNotice || !e.data.isObject()) return 0;
  const Json::Value& t = e.data["createTime"];
  return t.isIntegral() ? t.asInt64() : 0;
}

}  // namespace

void XAlertWnd::Queue(AlertEntry entry) {
  entry.serial = nextSerial_++;
  // A notice the server made before others already queued (one read back late, after notices
  // pushed since) goes before them: the queue reads in the server's time.
  auto at = queue_.end();
  if (const int64_t made = MadeAt(entry); made > 0)
    while (at != queue_.begin() && MadeAt(*(at - 1)) > made) --at;
  const int index = static_cast<int>(at - queue_.begin());
  queue_.insert(at, std::move(entry));
  // The item in view stays the one in view.
  if (index <= page_ && static_cast<int>(queue_.size()) > 1) ++page_;
}

bool XAlertWnd::Pressed() const {
  // A release the pop-up never saw (the button let go over another window) ends the press too.
  return pressed_ && win::GetKeyState(win::VK_LBUTTON) < 0;
}

void XAlertWnd::TurnToNewest() {
  if (queue_.empty()) return;
  const int newest = static_cast<int>(queue_.size()) - 1;
  const bool shown = GetHwnd() && win::IsWindowVisible(GetHwnd());
  turnWaits_ = false;
  if (shown && Pressed()) {
    // The counter says more came; the item under the press stays.
    turnWaits_ = page_ != newest;
    ShowPage();
    return;
  }
  if (shown && page_ != newest && page_ >= 0 && page_ < newest) {
    const uint64_t now = win::GetTickCount64();
    // In a quick run of turns the trader still aims at what was there before the first.
    if (turnedAtMs_ == 0 || now - turnedAtMs_ >= kAimMs) seenSerial_ = queue_[page_].serial;
    turnedAtMs_ = now;
  }
  page_ = newest;
  if (GetHwnd()) ShowPage();
}

bool XAlertWnd::IsQueued(const AlertEntry& entry) const {
  return std::any_of(queue_.begin(), queue_.end(),
                     [&](const AlertEntry& q) { return q.id == entry.id && q.kind == entry.kind; });
}

void XAlertWnd::ShowPage() {
  const int count = static_cast<int>(queue_.size());
  if (kit::SWindow* prev = FindChildByName("btn_prev")) prev->EnableWindow(page_ >= 1, true);
  if (kit::SWindow* next = FindChildByName("btn_next")) next->EnableWindow(page_ < count - 1, true);
  if (count == 0) {
    win::ShowWindow(GetHwnd(), win::SW_HIDE);
    return;
  }
  AlertEntry& entry = queue_[page_ % count];
  SetText(GetRoot(), "lb_count", std::to_wstring(page_ + 1) + L"/" + std::to_wstring(count));
  if (entry.kind == AlertEntry::kPushedNotice)
    ShowNotice(entry);
  else if (entry.kind == AlertEntry::kOptionResult)
    ShowOptionResult(entry);
  GetRoot()->RequestRelayout();
  if (!win::IsWindowVisible(GetHwnd())) win::ShowWindow(GetHwnd(), win::SW_SHOWNA);
  UpdateWindowNow();
}

void XAlertWnd::ShowNotice(const AlertEntry& entry) {
  popup_ui::Show(GetRoot(), "panel_content", true);
  popup_ui::Show(GetRoot(), "wnd_quick_trade", false);
  if (kit::SWindow* panel = FindChildByName("panel_content")) {
    SetText(panel, "lb_title", W(Text(entry.data, "title")));
    SetText(panel, "lb_content", W(Text(entry.data, "body")));
  }
}

void XAlertWnd::ShowOptionResult(AlertEntry& entry) {
  if (!entry.shown) {
    entry.shown = true;
    ReportShown(entry);
  }
  popup_ui::Show(GetRoot(), "panel_content", false);
  popup_ui::Show(GetRoot(), "wnd_quick_trade", true);
  kit::SWindow* panel = FindChildByName("wnd_quick_trade");
  if (!panel) return;
  const Json::Value& d = entry.data;
  const std::wstring contract = W(Text(d, "contractName"));
  const bool test = Text(d, "isTest") != "0";
  const bool compensated = d.isObject() && d["compensateStatus"].isBool() && d["compensateStatus"].asBool();
  std::wstring title;
  if (compensated)
    title = popup_ui::Format(L"13_32", {contract, L"$" + W(Text(d, "compensateAmount"))});
  else if (popup_ui::Int(d, "closeType") == 4)
    title = popup_ui::Format(test ? L"13_30" : L"13_28", {contract});
  else if (popup_ui::Int(d, "closeType") == 5)
    title = popup_ui::Format(test ? L"13_29" : L"13_27", {contract});
  SetText(panel, "lb_title", title);
  popup_ui::Show(panel, "wnd_quan", compensated);
  SetText(panel, "lb_credit", L"$" + W(Text(d, "compensateAmount")));
  SetText(panel, "lb_amount", L"$" + W(Text(d, "amount")));
  ShowProfit(panel->FindChildByName("lb_loss"), Text(d, "profitLoss"));
  SetText(panel, "lb_close_price", W(Text(d, "closePrice")));
  SetText(panel, "lb_fee", L"$" + W(Text(d, "fee")));
}

void XAlertWnd::ReportShown(const AlertEntry& entry) {
  Json::Value params(Json::objectValue);
  params["orderId"] = entry.data.isObject() ? entry.data["id"] : Json::Value();
  XHttpClient::GetInstance().PostAsync("/api/option/notify/show", params, weak_, [](const XResponse&) {}, false);
}

void XAlertWnd::OnNext() {
  page_ = std::min(page_ + 1, std::max(0, static_cast<int>(queue_.size()) - 1));
  ShowPage();
}

void XAlertWnd::OnPrev() {
  page_ = std::max(page_ - 1, 0);
  ShowPage();
}

void XAlertWnd::OnClose() {
  if (page_ < 0 || page_ >= static_cast<int>(queue_.size())) {
    ShowPage();
    return;
  }
  const uint64_t inView = queue_[page_].serial;
  uint64_t closing = inView;
  // Just after the pop-up turned by itself, the close was aimed at what was there before.
  if (turnedAtMs_ != 0 && win::GetTickCount64() - turnedAtMs_ < kAimMs &&
      std::any_of(queue_.begin(), queue_.end(), [&](const AlertEntry& e) { return e.serial == seenSerial_; }))
    closing = seenSerial_;
  turnedAtMs_ = seenSerial_ = 0;
  // The item goes, and with it every option result the trader has already seen, except the one
  // in view when that is not the item closed.
  std::erase_if(queue_, [&](const AlertEntry& e) {
    return e.serial == closing || (e.shown && (closing == inView || e.serial != inView));
  });
  const auto stays = std::find_if(queue_.begin(), queue_.end(), [&](const AlertEntry& e) { return e.serial == inView; });
  if (stays != queue_.end())
    page_ = static_cast<int>(stays - queue_.begin());
  else
    page_ = std::clamp(page_, 0, std::max(0, static_cast<int>(queue_.size()) - 1));
  ShowPage();
  if (closed_) closed_();
}

void XAlertWnd::OnOpenContent() {
  if (!queue_.empty()) {
    const AlertEntry& entry = queue_[page_ % queue_.size()];
    if (entry.kind == AlertEntry::kOptionResult) return;
    const std::string url = Text(entry.data, "accessUrl");
    const bool opened = !url.empty() && weburl::OpenOutsideLink(url, /*clicked=*/true, [](const std::string& page) {
      if (CDlgWebView* web = ShowSharedWebDialog()) web->ShowPage(true, L"1_21", W(page), true, true);
    });
    // A command acts in the main window, which comes up with it.
    if (opened && weburl::ClassifyOutsideLink(url) != weburl::OutsideLink::kAppCommand) return;
  }
  popup_ui::PostToMain(WM_SHOW_MAIN_WINDOW);
}
