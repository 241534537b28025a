/*
 * Edits one existing alert in a dialog. SetAlarm hands over the product and the alert before the
 * dialog opens, initialisation fills the controls through alarm_editor, and each quote refreshes
 * the bid and ask while the trader types. A save reads the controls back, sends an update and
 * stores the alert the broker confirms. The dialog ends with 1 when the alert is unchanged or
 * saved and with 2 on cancel; a refused save leaves it open. An empty setting_.code means the
 * product has no reminder setting, which blocks saving.
 */
#include "alarm/XAlarmEditDlg.h"

#include "alarm/AlarmEditor.h"
#include "alarm/AlarmShell.h"
#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/UserDataMgr.h"
#include "ctrls/XTipsWnd.h"
#include "net/CUATracker.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "platform/kit/Events.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/win/Window.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"

namespace {
using ua::Track;
}  // namespace

// Null for either argument selects the shared instance at the time it is needed.
XAlarmEditDlg::XAlarmEditDlg(CAlarmDataMgr* store, XNetClient* quotes)
    : XDlg("LAYOUT:XML_MARKET_ALERT_EDIT"), store_(store), quotes_(quotes) {
  OnCommand("btn_save", [this] {
    Track("3_19_5");
    OnSave();
  });
  OnCommand("btn_cancel", [this] {
    Track("3_19_4");
    EndDialog(2);
  });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_alert_expired", [](kit::EventArgs*) {
    Track("3_19_3");
    return true;
  });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_alert_type", [](kit::EventArgs*) {
    Track("3_19_1");
    return true;
  });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_alert_pips", [this](kit::EventArgs*) {
    Track("3_19_2");
    // The band depends on the chosen float, so a new choice changes the hint although the price
    // stays the same.
    alarm_editor::UpdatePriceHint(*GetRoot(), setting_, alarm_.productName, true);
    return true;
  });
  OnEvent(kit::EVT_RE_NOTIFY, "et_alert_price", [this](kit::EventArgs* e) {
    // Only a change of the text matters here; the edit's other notifications are reported as not
    // handled.
    if (static_cast<kit::EventRENotify*>(e)->iNotify != kit::EN_CHANGE) return false;
    OnPriceChanged();
    return true;
  });
}

XAlarmEditDlg::~XAlarmEditDlg() = default;

// Only stores its arguments, so it has to be called before the dialog opens. The product is not
// owned and must outlive the dialog, as UpdateHeader reads it at each quote.
void XAlarmEditDlg::SetAlarm(IGoods* goods, const AlarmItem& alarm) {
  goods_ = goods;
  alarm_ = alarm;
}

bool XAlarmEditDlg::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                         win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) {
    OnInitDialog();
    return false;
  }
  // Ends the registration made in OnInitDialog while the window handle is still valid.
  if (msg == win::WM_DESTROY) AlarmShell::Get().RegisterWindow(hwnd, false);
  return XDlg::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XAlarmEditDlg::OnInitDialog() {
  AlarmShell::Get().RegisterWindow(m_hWnd, true);
  if (!goods_) return;
  const std::string code = goods_->GetCode();
  XNetClient& channel = quotes_ ? *quotes_ : XNetClient::GetInstance();
  channel.Subscribe(code, flag_, [this] { UpdateHeader(); });
  CUserDataMgr::GetInstance().FindReminderSetting(code, &setting_);
  // Fill answers the entry it really selected, which may differ from the alert's own index when
  // floatUpProfit matches an entry.
  alarm_.pipsIndex = alarm_editor::Fill(*GetRoot(), setting_, alarm_);
  if (setting_.code.empty())
    if (kit::SWindow* save = FindChildByName("btn_save")) save->EnableWindow(false, true);
  alarm_editor::UpdatePriceHint(*GetRoot(), setting_, alarm_.productName, true);
  UpdateHeader();
}

void XAlarmEditDlg::UpdateHeader() {
  if (!goods_) return;
  if (kit::SWindow* code = FindChildByName("lb_code")) code->SetWindowText(kit::Utf8ToW(goods_->GetName()));
  for (auto [name, field] : {std::pair{"lb_bid", GoodsFieldId::kBid}, std::pair{"lb_ask", GoodsFieldId::kAsk}}) {
    kit::SWindow* label = FindChildByName(name);
    if (!label) continue;
    const FormattedValue v = goods_->Format(field);
    // A value without a colour leaves the label in the colour it had.
    if (!v.color.empty()) label->SetAttribute("colorText", std::string(v.color.begin(), v.color.end()));
    label->SetWindowText(std::wstring(v.text.begin(), v.text.end()));
  }
}

void XAlarmEditDlg::OnPriceChanged() {
  auto* price = FindChildByName2<kit::SEdit>("et_alert_price");
  if (!price) return;
  // Only an empty box is caught while typing; a zero or a text that is no number is refused by
  // Read when saving.
  const bool empty = price->GetWindowText(true).empty();
  price->SetErrorState(empty);
  if (kit::SWindow* err = FindChildByName("lb_err_txt")) err->SetVisible(empty, true);
  // Both conditions are needed: a typed price alone must not enable saving for a product without a
  // setting.
  if (kit::SWindow* save = FindChildByName("btn_save")) save->EnableWindow(!empty && !setting_.code.empty(), true);
  alarm_editor::UpdatePriceHint(*GetRoot(), setting_, alarm_.productName, true);
}

void XAlarmEditDlg::OnSave() {
  if (setting_.code.empty()) return;
  alarm_editor::Values values;
  if (!alarm_editor::Read(*GetRoot(), setting_, alarm_, &values)) return;
  // An unchanged alert is not sent: the alert stands as it is.
  if (alarm_editor::Unchanged(alarm_, values)) {
    EndDialog(1);
    return;
  }
  Json::Value params = alarm_editor::Params(setting_, values);
  params["pid"] = alarm_.pid;
  // A second click right after the first would send the update twice; OnSaveReply enables the
  // button again.
  if (kit::SWindow* save = FindChildByName("btn_save")) save->EnableWindow(false, true);
  // The values are captured as sent, so a lost reply is judged by them even if the trader has
  // changed the controls since.
  XHttpClient::GetInstance().PostAsync("/api/quotation/reminder/update", params, flag_,
                                       [this, values](const XResponse& reply) { OnSaveReply(values, reply); }, false);
}

void XAlarmEditDlg::OnSaveReply(const alarm_editor::Values& values, const XResponse& reply) {
  if (kit::SWindow* save = FindChildByName("btn_save")) save->EnableWindow(true, true);
  CAlarmDataMgr& store = store_ ? *store_ : CAlarmDataMgr::GetInstance();
  // A reply that reports success but names no alert leaves pid 0 and is treated below as a
  // failure, with an empty message text.
  AlarmItem saved = reply.IsSuccess() ? ReadAlarmItem(reply.GetData()) : AlarmItem();
  if (reply.IsUnconfirmed()) {
    // After a lost reply, `saved` is filled from the list read again, provided the edited alert
    // shows these values there.
    const ChangeFate fate =
        alarm_editor::SettleLostSave(reply, alarm_.productCode, values, alarm_.pid, {}, store, &saved);
    ShowFateTips(fate, L"alarm_edit_title");
    // It may still be carried out: no second save until the list read later tells.
    if (fate == ChangeFate::kCannotTellYet)
      if (kit::SWindow* save = FindChildByName("btn_save")) save->EnableWindow(false, true);
    if (!CarriedOut(fate)) return;
  } else if (saved.pid <= 0) {
    ShowTipsWnd("skin_icon_failed", L"2_85", kit::Utf8ToW(reply.IsSuccess() ? std::string() : reply.GetErrorInfo()), L"");
    return;
  }
  // The broker's answer does not carry the float index, so the one chosen by Fill is kept.
  saved.pipsIndex = alarm_.pipsIndex;
  alarm_ = saved;
  store.SaveAlarm(alarm_);
  EndDialog(1);
  if (win::HWND main = AppServices::GetMainHwnd(); main && win::IsWindow(main))
    win::PostMessage(main, WM_ALERTS_CHANGED, 0, 0);
}
