// The header's account, message, check-in and task buttons, the windows they open and the badges
// the server's replies switch on and off.
#include "account/AccountWindows.h"
#include "app/CDravikApp.h"
#include "app/XMainWnd.h"
#include "base/AppMessages.h"
#include "base/JsonUtil.h"
#include "base/UserDataMgr.h"
#include "message/XMailBoxWnd.h"
#include "message/XReSignIn.h"
#include "message/XSignIn.h"
#include "message/XTaskWnd.h"
#include "net/CUATracker.h"
#include "net/XHttpClient.h"
#include "platform/win/Window.h"
#include "ctrls/PopupUi.h"

namespace {

// A missing badge is tolerated, so callers pass the result of FindChildByName straight in without
// testing it.
void ShowBadge(kit::SWindow* badge, bool shown) {
  if (badge) badge->SetVisible(shown, true);
}

}  // namespace

void XMainWnd::BindHeaderButtons() {
  OnCommand("btn_acct", [this] { OpenAccountPopup(); });
  OnCommand("btn_setting", [this] { RunSettingsDialog(m_hWnd); });
  OnCommand("signin_btn", [this] { OpenCheckIn(); });
  OnCommand("task_btn", [this] { OpenTaskCentre(); });
  OnCommand("btn_msg", [this] { OpenMailbox(); });
}

// Writes the button's rectangle to rc in screen coordinates, converting both corners from the main
// window's client area. On false rc is left untouched, so callers must give up rather than place a
// window with it.
bool XMainWnd::ButtonScreenRect(const char* name, win::RECT* rc) {
  kit::SWindow* button = FindChildByName(name);
  if (!button) return false;
  const kit::CRect r = button->GetWindowRect();
  kit::CPoint topLeft(r.left, r.top), bottomRight(r.right, r.bottom);
  ClientToScreen(topLeft);
  ClientToScreen(bottomRight);
  *rc = win::RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  return true;
}

// Opening the pop-up marks the present account status as seen. OnAccountPointsReply compares later
// replies with this stored value, so the red dot stays off until the status changes.
void XMainWnd::OpenAccountPopup() {
  CUserDataMgr::GetInstance().SetUserValue("MainInfoStatus", accountStatus_);
  ShowBadge(FindChildByName("img_icon_head_red"), false);
  OpenUserWindow(m_hWnd);
}

// Opens the check-in window beside its button and puts out the tip at once, without waiting for
// the server. The next successful RequestTaskCredit reply replaces the stored record and sets the
// tip again.
void XMainWnd::OpenCheckIn() {
  win::RECT rc{};
  if (!ButtonScreenRect("signin_btn", &rc)) return;
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  Json::Value state = store.GetSignInInfo();
  // Nothing stored yet, or something that is no object: start from an empty object, because
  // jsoncpp cannot set a named member on other kinds of value.
  if (!state.isObject()) state = Json::Value(Json::objectValue);
  state["todaySign"] = 1;
  store.SetSignInInfo(state);
  if (kit::SWindow* tip = FindChildByName("img_signin_tip")) {
    // The code reported depends on whether the tip was showing at the click, so it must be read
    // before the next line hides it.
    CUATracker::GetInstance().Track(tip->IsVisible() ? "16_0_2" : "16_0_1", "");
    tip->SetVisible(false, true);
  }
  XSignIn::Open(m_hWnd, rc.right + 16, rc.bottom);
  // Posted, so the refresh runs after this handler returns, when the store already holds todaySign
  // 1.
  win::PostMessage(m_hWnd, WM_REFRESH_TASK_BADGE, 0, 0);
}

// Unlike the check-in tip, the red dot is only read here for the tracking code. It stays as it is
// until a RequestTaskCredit reply or HideAccountBadges changes it.
void XMainWnd::OpenTaskCentre() {
  win::RECT rc{};
  if (!ButtonScreenRect("task_btn", &rc)) return;
  if (kit::SWindow* red = FindChildByName("img_task_red"))
    CUATracker::GetInstance().Track(red->IsVisible() ? "16_0_4" : "16_0_3", "");
  XTaskWnd::Open(m_hWnd, rc.right + 16, rc.bottom - 8);
}

// One mailbox at a time: while one is open a click is tracked and does nothing more. A new one
// gets the unread counts of the last reply before its window is created.
void XMainWnd::OpenMailbox() {
  CUATracker::GetInstance().Track("26_1_6", "");
  if (XMailBoxWnd::GetOpen()) return;
  auto* box = new XMailBoxWnd();
  box->SetUnreadCounts(unreadCounts_);
  if (!popup_ui::CreateOwnedPopup(*box, m_hWnd, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW)) {
    // No window was made, so the object is still ours to free.
    delete box;
    return;
  }
  box->CenterWindow(m_hWnd);
  win::ShowWindow(box->GetHwnd(), win::SW_SHOW);
}

// DoModal returns when the dialog closes, so the first code marks the opening and the second the
// closing. The question flag picks both the dialog and its pair of codes.
void XMainWnd::RunMakeUpDialog(bool question) {
  CUATracker::GetInstance().Track(question ? "17_2_1" : "17_3_1", "");
  if (question) {
    XReSignInAnswer dlg;
    dlg.DoModal(m_hWnd);
  } else {
    XReSignInTrans dlg;
    dlg.DoModal(m_hWnd);
  }
  CUATracker::GetInstance().Track(question ? "17_2_2" : "17_3_2", "");
}

void XMainWnd::OpenCheckInRules() {
  CDravikApp* app = CDravikApp::Instance();
  if (!app) return;
  const win::HWND page =
      ShowWebDialog("msg_checkin_rules_title", app->JoinRootUrl("/tovrapcstatic/pc_rule/Check_rules.html"));
  if (!page) return;
  // A short page: a small dialog over the main window. It is owned by the main window, so it
  // stays above it without a z-order of its own.
  win::SetWindowPos(page, nullptr, 0, 0, 480, 360, win::SWP_NOMOVE | win::SWP_NOZORDER);
  win::CenterWindow(page, m_hWnd);
}

// Shows the red dot for a status the user has not yet opened the account pop-up on. With "3"
// stored, a reply of 5 lights it; OpenAccountPopup then stores "5", and the next reply of 5 turns
// it off. Status 8 never lights it.
void XMainWnd::OnAccountPointsReply(const XResponse& reply) {
  if (!reply.IsSuccess()) return;
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  store.SetUserValue("expInfo", reply.GetText());
  SetAvatar(reply.GetDataString("avatar"));
  const int status = reply.GetDataInt("status");
  accountStatus_ = std::to_string(status);
  const std::string seen = store.GetUserValue("MainInfoStatus");
  ShowBadge(FindChildByName("img_icon_head_red"), status != 8 && seen != accountStatus_);
}

// Asks for the check-in and task state and sets both badges from one reply. The ticket is moved
// into the callback and so lives exactly as long as the callback does.
void XMainWnd::RequestTaskCredit(nbase::PollGate::Ticket ticket) {
  XHttpClient::GetInstance().PostAsync("/api/user/task/unReceive/credit", Json::Value(), weakFlag_,
                                       [this, ticket = std::move(ticket)](const XResponse& reply) {
                                         if (!reply.IsSuccess()) return;
                                         Json::Value data = reply.GetData();
                                         // A reply without data says nothing about the badges.
                                         if (data.isNull()) return;
                                         // Stored before the broadcast, so a window that reads the
                                         // store on that message finds the new state.
                                         CUserDataMgr::GetInstance().SetSignInInfo(data);
                                         if (CDravikApp* app = CDravikApp::Instance())
                                           app->BroadcastMessage(WM_REFRESH_TASK_BADGE, 0, 0);
                                         ShowBadge(FindChildByName("img_signin_tip"), JsonGetInt(data, "todaySign") == 0);
                                         const std::string amount = popup_ui::Text(data, "taskAmount");
                                         // The amount is compared as text: "25" shows the dot,
                                         // while "0" or an empty text hides it.
                                         ShowBadge(FindChildByName("img_task_red"), !amount.empty() && amount != "0");
                                       },
                                       false);
}

void XMainWnd::RequestUnreadMail(nbase::PollGate::Ticket ticket) {
  XHttpClient::GetInstance().PostAsync("/api/mc/select/unread", Json::Value(), weakFlag_,
                                       [this, ticket = std::move(ticket)](const XResponse& reply) {
                                         if (!reply.IsSuccess()) return;
                                         Json::Value data = reply.GetData();
                                         if (data.isNull()) return;
                                         // Kept whole, not just the total, because OpenMailbox
                                         // hands these counts to the mailbox window.
                                         unreadCounts_ = data;
                                         ShowBadge(FindChildByName("img_icon_msg_notify"),
                                                   JsonGetInt(data, "totalCount") > 0);
                                         if (kit::SWindow* tool = FindChildByName("wnd_tool")) tool->Invalidate();
                                       },
                                       false);
}

// Puts out the four badges that replies switch on. The counts are dropped too, so a mailbox opened
// afterwards does not start with the previous ones.
void XMainWnd::HideAccountBadges() {
  for (const char* name : {"img_icon_msg_notify", "img_task_red", "img_signin_tip", "img_icon_head_red"})
    ShowBadge(FindChildByName(name), false);
  unreadCounts_ = Json::Value();
}

// Only the address is kept here; invalidating the picture makes it paint again.
void XMainWnd::SetAvatar(const std::string& url) {
  avatarUrl_ = url;
  if (kit::SWindow* avatar = FindChildByName("img_avtar")) avatar->Invalidate();
}
