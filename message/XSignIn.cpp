/*
 * Shows the server's list of check-in days and sends the check-in or the request to make a day up.
 * Opening the pop-up requests the list, its reply fills days_, and UpdateView draws from them and
 * may post the automatic check-in, whose success requests the list again. The button acts on
 * todayIndex_, which UpdateView sets from the same list. The callbacks hold a bare this, so each
 * request carries weak_ as its guard.
 */
#include "message/XSignIn.h"

#include <algorithm>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "ctrls/XTipsWnd.h"
#include "net/ChangeFate.h"
#include "net/XHttpClient.h"
#include "platform/kit/SWindow.h"
#include "platform/win/Window.h"
#include "ctrls/PopupUi.h"

using popup_ui::Text;
using popup_ui::W;

namespace {

// Seven days of the cycle and the extra eighth slot, which a longer list also fills.
constexpr int kDaysShown = 8;

// How a day looks by its status (open, checked in, missed): skin, credit colour.
const char* const kDaySkin[] = {"skin_re_signin", "skin_signed", "skin_missed_sign"};
const char* const kDayText[] = {"@color/text", "@color/accent", "@color/fall"};

void Post(const char* path, nbase::WeakFlagGuard guard, XResponse::Callback callback) {
  XHttpClient::GetInstance().PostAsync(path, Json::Value(Json::objectValue), std::move(guard), std::move(callback),
                                       false);
}

}  // namespace

XSignIn::XSignIn() : SHostWnd("LAYOUT:XML_SIGIN_WND") {
  OnCommand("check_btn", [this] { OnCheckButton(); });
  OnCommand("tnc_btn", [] {
    popup_ui::PostToMain(WM_OPEN_CHECKIN_RULES);
    popup_ui::Track("17_1_1");
  });
}

// The object is deleted by hand only when no window could be made. After that OnFinalMessage
// deletes it, so the caller must not delete the returned pointer, nor use it once the window is
// destroyed.
XSignIn* XSignIn::Open(win::HWND owner, int right, int top) {
  auto* wnd = new XSignIn();
  if (!popup_ui::CreateOwnedPopup(*wnd, owner, win::WS_POPUP | win::WS_CLIPCHILDREN | win::WS_BORDER | win::WS_SYSMENU,
                                  win::WS_EX_TOOLWINDOW)) {
    delete wnd;
    return nullptr;
  }
  popup_ui::ShowTopRight(wnd->GetHwnd(), right, top);
  return wnd;
}

bool XSignIn::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM, win::LRESULT& result) {
  result = 0;
  switch (msg) {
    case win::WM_INITDIALOG:
      weak_ = std::make_shared<nbase::WeakFlag>();
      RequestList();
      return true;
    case win::WM_KILLFOCUS: {
      const win::HWND to = reinterpret_cast<win::HWND>(wp);
      // Both handles are put into locals and result is already set, because no member may be
      // touched after DestroyWindow.
      const win::HWND main = AppServices::GetMainHwnd();
      DestroyWindow();  // deletes this
      // The main window comes up unless another window (the task centre, say) took the focus.
      if (!to && main && win::IsWindow(main)) win::BringWindowToTop(main);
      return true;
    }
    case WM_SIGNIN_CHECK_IN:
      RequestCheckIn();
      return true;
    default:
      return false;
  }
}

void XSignIn::OnFinalMessage(win::HWND) { delete this; }

void XSignIn::RequestList() {
  popup_ui::Show(GetRoot(), "wnd_loading", true);
  Post("/api/user/sign/select", weak_, [this](const XResponse& reply) { OnListReply(reply); });
}

void XSignIn::OnListReply(const XResponse& reply) {
  if (!reply.IsSuccess()) return;
  const Json::Value data = reply.GetData();
  days_.clear();
  subTitle_ = Text(data, "subTitle");
  btnTips_ = Text(data, "btnTips");
  lsStatus_ = Text(data, "lsStatus", "0");
  lsShow_ = Text(data, "lsShow", "0");
  const Json::Value& list = data.isObject() ? data["modelList"] : Json::Value::nullSingleton();
  if (list.isArray())
    for (const Json::Value& item : list) {
      Day d;
      d.credit = Text(item, "credit", "0");
      d.today = Text(item, "isToday") == "1";
      d.sort = static_cast<uint32_t>(popup_ui::Int(item, "sort"));
      d.status = static_cast<uint32_t>(popup_ui::Int(item, "status"));
      days_.push_back(d);
    }
  // UpdateView takes the entry before today as yesterday, so the days have to be in order. The
  // stable sort keeps the server's order for equal sort values.
  std::stable_sort(days_.begin(), days_.end(), [](const Day& a, const Day& b) { return a.sort < b.sort; });
  UpdateView();
}

// Redraws everything from the stored reply. The order matters: the cells and defaults come first,
// then today's state, and last the extra slot, which may override the label and the visibility set
// before it.
void XSignIn::UpdateView() {
  todayIndex_ = -1;
  int missed = 0;
  for (int i = 0; i < static_cast<int>(days_.size()); ++i) {
    const Day& d = days_[i];
    if (d.today) todayIndex_ = i;
    if (d.status == 2) ++missed;
    // The loop goes on past the last cell, because later days still count towards missed and may
    // be the one marked as today.
    if (i >= kDaysShown) continue;
    kit::SWindow* cell = FindChildByName("signin_icon" + std::to_string(i + 1));
    if (!cell) continue;
    // A status above 2 is drawn as missed, which keeps the index inside the three-entry tables:
    // status 5 gives look 2.
    const uint32_t look = std::min<uint32_t>(d.status, 2);
    cell->SetVisible(true, true);
    cell->SetAttribute("skin", kDaySkin[look]);
    popup_ui::SetText(cell, "lb_credit", L"+$" + W(d.credit));
    if (kit::SWindow* credit = cell->FindChildByName("lb_credit")) credit->SetAttribute("colorText", kDayText[look]);
    cell->Invalidate();
  }
  for (int i = static_cast<int>(days_.size()); i < kDaysShown; ++i)
    popup_ui::Show(GetRoot(), "signin_icon" + std::to_string(i + 1), false);
  // These are hidden on each pass, since an earlier list may have shown them. The extra slot's
  // branch brings them back when it applies.
  popup_ui::Show(GetRoot(), "hr_line", false);
  popup_ui::Show(GetRoot(), "img_new", false);
  popup_ui::SetText(GetRoot(), "days_text", W(subTitle_));
  popup_ui::SetText(GetRoot(), "tip_text", W(btnTips_));

  kit::SWindow* button = FindChildByName("check_btn");
  kit::SWindow* label = button ? button->FindChildByName("lb_text") : nullptr;
  auto setLabel = [label](const std::wstring& text) {
    if (label) label->SetWindowText(text);
  };
  popup_ui::Show(GetRoot(), "arrived_img", false);
  if (button) button->EnableWindow(true, true);
  if (todayIndex_ >= 0) {
    const Day& today = days_[todayIndex_];
    // The first day of the list has no day before it, so with todayIndex_ 0 yesterday never counts
    // as missed.
    const bool yesterdayMissed = todayIndex_ > 0 && days_[todayIndex_ - 1].status == 2;
    if (today.status != 1) {
      setLabel(L"12_1");
      // One automatic check-in per pop-up: a server that keeps today open is not asked forever.
      if (today.status == 0 && !autoCheckInSent_) {
        // Set before the message is posted, so that the reload after the check-in finds it true
        // even if today is still open. Posting also lets this redraw finish before the request
        // starts.
        autoCheckInSent_ = true;
        win::PostMessage(m_hWnd, WM_SIGNIN_CHECK_IN, 0, 0);
      }
    } else if ((missed != 0 && yesterdayMissed) || lsStatus_ != "0") {
      // Today is done but a day may be made up, so the button stays enabled. When only lsStatus_
      // led here, the label is left to the extra slot below.
      if (yesterdayMissed) setLabel(L"12_5");
    } else {
      setLabel(L"+$" + W(today.credit));
      if (button) button->EnableWindow(false, true);
      popup_ui::Show(GetRoot(), "arrived_img", true);
    }
  }
  // The extra slot: a streak reward, missed (to be made up) or earned.
  if (lsShow_ == "1") {
    // With seven days in the list the loop above has just hidden this cell, so it has to be shown
    // after that loop. An lsStatus_ of "1" takes the missed look (index 2) and "0" the checked-in
    // look (index 1); other values leave the skin alone.
    if (kit::SWindow* extra = FindChildByName("signin_icon8")) {
      if (lsStatus_ == "1" || lsStatus_ == "0") {
        extra->SetAttribute("skin", kDaySkin[lsStatus_ == "1" ? 2 : 1]);
        if (kit::SWindow* credit = extra->FindChildByName("lb_credit"))
          credit->SetAttribute("colorText", kDayText[lsStatus_ == "1" ? 2 : 1]);
      }
      if (lsStatus_ == "1") setLabel(L"12_5");
      extra->SetVisible(true, true);
    }
    popup_ui::Show(GetRoot(), "hr_line", true);
    popup_ui::Show(GetRoot(), "img_new", true);
    popup_ui::SetText(GetRoot(), "tip_text", W(btnTips_));
  }
  popup_ui::Show(GetRoot(), "wnd_loading", false);
}

void XSignIn::RequestCheckIn() {
  Post("/api/user/sign/insert", weak_, [this](const XResponse& reply) {
    // Tested before IsSuccess, because a lost reply says nothing about the check-in: it must not
    // be told as a refusal when the server may have carried it out.
    if (reply.IsUnconfirmed()) {
      OnLostCheckIn(reply);
      return;
    }
    if (!reply.IsSuccess()) {
      ShowTipsWnd("skin_icon_failed", L"", W(reply.GetErrorInfo()), L"");
      return;
    }
    const std::string amount = reply.GetDataString("amount"), msg = reply.GetDataString("msg");
    if (amount.empty() || msg.empty()) return;
    RequestList();
    ShowTipsWnd("skin_icon_success", W(msg), L"", L"");
    popup_ui::PostToMain(WM_REFRESH_TASK_BADGE);
  });
}

void XSignIn::OnLostCheckIn(const XResponse& reply) {
  // The reread list answers true when today has status 1 and false for another status. Without a
  // list or a day marked as today it gives no answer.
  const ChangeFate fate = FateOf(reply, [](const Json::Value& data) -> std::optional<bool> {
    const Json::Value& days = data.isObject() ? data["modelList"] : Json::Value::nullSingleton();
    if (!days.isArray()) return std::nullopt;
    for (const Json::Value& day : days)
      if (Text(day, "isToday") == "1") return popup_ui::Int(day, "status") == 1;
    return std::nullopt;
  });
  // The days as the broker has them now: checked in, or still open for the button. A list read
  // while the check-in may still land does not open the button: it is told again later.
  if (fate == ChangeFate::kCannotTellYet) {
    if (kit::SWindow* button = FindChildByName("check_btn")) button->EnableWindow(false, true);
  } else if (reply.Reread()) {
    // Drawing this list cannot send a second automatic check-in: a check-in starts from a view
    // that found today open, and that view has already set autoCheckInSent_.
    OnListReply(*reply.Reread());
  }
  ShowFateTips(fate, L"");
  if (CarriedOut(fate)) popup_ui::PostToMain(WM_REFRESH_TASK_BADGE);
}

void XSignIn::OnCheckButton() {
  // todayIndex_ always fits days_, because OnListReply refills the list and calls UpdateView in
  // one go. A click before the first list finds -1 and takes the make-up path below.
  const bool open = todayIndex_ >= 0 && days_[todayIndex_].status == 0;
  if (open) {
    popup_ui::Track("17_1_2");
    win::PostMessage(m_hWnd, WM_SIGNIN_CHECK_IN, 0, 0);
    return;
  }
  popup_ui::Track("17_1_3");
  Post("/api/user/sign/endorsement/status", weak_, [this](const XResponse& reply) { OnEndorsementReply(reply); });
}

void XSignIn::OnEndorsementReply(const XResponse& reply) {
  if (!reply.IsSuccess()) {
    ShowTipsWnd("skin_icon_failed", L"", W(reply.GetErrorInfo()), L"");
    return;
  }
  const Json::Value data = reply.GetData();
  if (popup_ui::Int(data, "status") == 100) {
    RequestList();
    ShowTipsWnd("", W(Text(data, "msg")), L"", L"");
    return;
  }
  // The object test comes first because a const Json::Value may not be indexed by key when it
  // holds, say, an array or a string. If both lists are filled the question wins; if neither is,
  // no dialog opens.
  auto filled = [&](const char* key) { return data.isObject() && data[key].isArray() && !data[key].empty(); };
  if (filled("modelList"))
    popup_ui::PostToMain(WM_SHOW_RESIGNIN_ANSWER);
  else if (filled("frameList"))
    popup_ui::PostToMain(WM_SHOW_RESIGNIN_TRANS);
}
