/*
 * Checks the nickname's length on each text change, posts it on save and judges the reply. OnSave
 * keeps the text it sent in nickname_, because OnSaveReply needs it to tell whether a request
 * whose reply was lost took effect after all. Both the length check and a refusal report through
 * errLabel_, which is looked up at WM_INITDIALOG.
 */
#include "account/XModifyNameDlg.h"

#include <json/value.h>

#include "account/AccountUi.h"
#include "ctrls/XTipsWnd.h"
#include "net/ChangeFate.h"
#include "net/XHttpClient.h"
#include "platform/kit/Events.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SEdit.h"

using account_ui::Track;

XModifyNameDlg::XModifyNameDlg() : XDlg("LAYOUT:XML_MODIFY_NAME_DLG") {}

void XModifyNameDlg::OnNameChanged(int code) {
  Track("25_2_6");
  kit::SWindow* edit = FindChildByName("edit_name");
  kit::SWindow* save = FindChildByName("bt_save");
  if (code != kit::EN_CHANGE || !edit || !save) return;
  std::wstring text = edit->GetWindowText(true);
  kit::SWindow* clear = edit->FindChildByName("bt_clear", 1);
  auto* editCtl = dynamic_cast<kit::SEdit*>(edit);
  // The length is counted in wchar_t units: 30 pass, 31 bring up text 1_40 and disable saving.
  // With 16-bit units, a character outside the basic plane counts as two, so 16 of them make 32
  // and are refused. An empty name shows no error but cannot be saved.
  if (text.size() < 31) {
    if (errLabel_) {
      errLabel_->SetVisible(false, true);
      if (editCtl) editCtl->SetErrorState(false);
      if (clear) {
        clear->SetVisible(true, true);
        save->EnableWindow(!text.empty(), true);
        clear->SetAttribute("skin", "skin_btn_search_close");
      }
    }
  } else if (errLabel_) {
    errLabel_->SetWindowText(L"1_40");
    errLabel_->SetVisible(true, true);
    if (editCtl) editCtl->SetErrorState(true);
    if (clear) {
      clear->SetVisible(true, true);
      save->EnableWindow(false, true);
      clear->SetAttribute("skin", "skin_error_clear");
    }
  }
}

void XModifyNameDlg::OnSave() {
  Track("25_2_5");
  kit::SWindow* edit = FindChildByName("edit_name");
  if (!edit) return;
  nickname_ = account_ui::EditText(edit);
  Json::Value body(Json::objectValue);
  body["nickName"] = nickname_;
  // The callback holds a bare this, so the guard has to go with the request: it expires together
  // with the dialog's flag.
  std::weak_ptr<nbase::WeakFlag> guard = weak_;
  XHttpClient::GetInstance().PostAsync(
      "/api/user/info/update/nick", body, guard, [this](const XResponse& reply) { OnSaveReply(reply); }, false);
}

void XModifyNameDlg::OnSaveReply(const XResponse& reply) {
  // A lost reply: the account read again carries the new nickname once the server took it.
  const std::string sent = nickname_;
  // Reports yes or no only when the account data holds nickName as a string; anything else gives
  // nullopt, meaning the data cannot settle the question.
  const ChangeFate fate = FateOf(reply, [&sent](const Json::Value& data) -> std::optional<bool> {
    if (!data.isObject() || !data["nickName"].isString()) return std::nullopt;
    return data["nickName"].asString() == sent;
  });
  // Leaves the label and the save button just as they are.
  if (fate == ChangeFate::kStillNotCarriedOut) return;
  if (reply.IsSuccess() || CarriedOut(fate)) {
    if (errLabel_) errLabel_->SetVisible(false, true);
    // The tip appears only when success was inferred from the fate; a plain successful reply
    // closes the dialog without one.
    if (CarriedOut(fate)) account_ui::ShowTips(FateIcon(fate), L"", FateTextId(fate));
    EndDialog(1);
    account_ui::AnnounceUserInfoChanged();
    return;
  }
  kit::SWindow* edit = FindChildByName("edit_name");
  kit::SWindow* save = FindChildByName("bt_save");
  kit::SWindow* clear = edit ? edit->FindChildByName("bt_clear", 1) : nullptr;
  if (!errLabel_ || !save || !clear) return;
  if (fate != ChangeFate::kAnswered) {
    // Not the name's fault: it may be saved again as it is, which sets the same name, once the
    // first can no longer land.
    save->EnableWindow(fate != ChangeFate::kCannotTellYet, true);
    errLabel_->SetWindowText(FateTextId(fate));
    errLabel_->SetVisible(true, true);
    return;
  }
  // The server answered and refused this name, so saving stays disabled until the next text
  // change, when OnNameChanged also hides the message.
  if (auto* e = dynamic_cast<kit::SEdit*>(edit)) e->SetErrorState(true);
  save->EnableWindow(false, true);
  errLabel_->SetWindowText(kit::Utf8ToW(reply.GetErrorInfo()));
  errLabel_->SetVisible(true, true);
}

bool XModifyNameDlg::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT& result) {
  if (msg != win::WM_INITDIALOG) return false;
  Track("25_2_2");
  // A new flag replaces the old one, so guards taken before this point expire.
  weak_ = std::make_shared<nbase::WeakFlag>();
  errLabel_ = FindChildByName("lb_err_text");
  result = 0;
  return true;
}

bool XModifyNameDlg::_HandleEvent(kit::EventArgs* evt) {
  const std::string& name = evt->nameFrom;
  if (evt->id == kit::EVT_RE_NOTIFY && name == "edit_name") {
    OnNameChanged(static_cast<kit::EventRENotify*>(evt)->iNotify);
    return true;
  }
  if (evt->id != kit::EVT_CMD) return XDlg::_HandleEvent(evt);
  if (evt->idFrom == 2) {
    Track("25_2_3");
    EndDialog(8);
  } else if (name == "bt_cancel") {
    EndDialog(8);
  } else if (name == "bt_save") {
    OnSave();
  } else if (name == "bt_clear") {
    // The clear button is a child of the edit, so its parent is the control to empty.
    if (kit::SWindow* edit = evt->sender->GetParent()) edit->SetWindowText(L"");
  } else {
    return XDlg::_HandleEvent(evt);
  }
  return true;
}
