// The header's account, message, check-in and task buttons and the badges the server's
// replies switch on and off.
#include "account/AccountWindows.h"
#include "app/CDravikApp.h"
#include "app/XMainWnd.h"
#include "base/AppMessages.h"
#include "base/JsonUtil.h"
#include "base/UserDataMgr.h"
#include "net/CUATracker.h"
#include "net/XHttpClient.h"
#include "platform/win/Window.h"

namespace {

void ShowBadge(kit::SWindow* badge, bool shown) {
  if (badge) badge->SetVisible(shown, true);
}

}  // namespace

void XMainWnd::BindHeaderButtons() {
  OnCommand("btn_acct", [this] { OpenAccountPopup(); });
  OnCommand("btn_setting", [this] { RunSettingsDialog(m_hWnd); });
  OnCommand("signin_btn", [this] {
    kit::SWindow* button = FindChildByName("signin_btn");
    if (!button) return;
    CUserDataMgr& store = CUserDataMgr::GetInstance();
    Json::Value state = store.GetSignInInfo();
    if (!state.isObject()) state = Json::Value(Json::objectValue);
    state["todaySign"] = 1;
    store.SetSignInInfo(state);
    if (kit::SWindow* tip = button->FindChildByName("img_signin_tip")) {
      CUATracker::GetInstance().Track(tip->IsVisible() ? "16_0_2" : "16_0_1", "");
      tip->SetVisible(false, true);
    }
    win::PostMessage(m_hWnd, WM_REFRESH_TASK_BADGE, 0, 0);
  });
  OnCommand("task_btn", [this] {
    kit::SWindow* button = FindChildByName("task_btn");
    if (!button) return;
    if (kit::SWindow* red = button->FindChildByName("img_task_red"))
      CUATracker::GetInstance().Track(red->IsVisible() ? "16_0_4" : "16_0_3", "");
  });
}

void XMainWnd::OpenAccountPopup() {
  CUserDataMgr::GetInstance().SetUserValue("MainInfoStatus", accountStatus_);
  ShowBadge(FindChildByName("img_icon_head_red"), false);
  OpenUserWindow(m_hWnd);
}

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

void XMainWnd::RequestTaskCredit() {
  XHttpClient::GetInstance().PostAsync("/api/user/task/unReceive/credit", Json::Value(), weakFlag_,
                                       [this](const XResponse& reply) {
                                         if (!reply.IsSuccess()) return;
                                         Json::Value data = reply.GetData();
                                         CUserDataMgr::GetInstance().SetSignInInfo(data);
                                         if (CDravikApp* app = CDravikApp::Instance())
                                           app->BroadcastMessage(WM_REFRESH_TASK_BADGE, 0, 0);
                                         ShowBadge(FindChildByName("img_signin_tip"), JsonGetInt(data, "todaySign") == 0);
                                         std::string amount = JsonGetString(data, "taskAmount");
                                         ShowBadge(FindChildByName("img_task_red"), !amount.empty() && amount != "0");
                                       },
                                       false);
}

void XMainWnd::RequestUnreadMail() {
  XHttpClient::GetInstance().PostAsync("/api/mc/select/unread", Json::Value(), weakFlag_,
                                       [this](const XResponse& reply) {
                                         if (!reply.IsSuccess()) return;
                                         Json::Value data = reply.GetData();
                                         if (data.isNull()) return;
                                         unreadCounts_ = data;
                                         ShowBadge(FindChildByName("img_icon_msg_notify"),
                                                   JsonGetInt(data, "totalCount") > 0);
                                       },
                                       false);
}

void XMainWnd::SetAvatar(const std::string& url) {
  avatarUrl_ = url;
  if (kit::SWindow* avatar = FindChildByName("img_avtar")) avatar->Invalidate();
}
