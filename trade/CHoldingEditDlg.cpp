/*
 * Carries a change of a holding from the OK button to its outcome. An OK command goes to the
 * derived dialog's OnSubmit, which calls SendChange; that passes the request to the updater and
 * routes each result to OnEditEnd while the dialog is open, or to TellAfterClosing once it has
 * ended. flag_ tells the two cases apart, and checking_ together with the updater's busy state
 * governs OK.
 */
#include "trade/CHoldingEditDlg.h"

#include "base/AppMessages.h"
#include "net/XHttpClient.h"
#include "platform/kit/Events.h"
#include "platform/kit/SWindow.h"
#include "platform/win/Window.h"
#include "trade/HoldingsUi.h"

using holdings_ui::Tr;

CHoldingEditDlg::CHoldingEditDlg(std::string layout, CHoldingUpdater::Kind kind, const char* cancelEvent)
    : SHostDialog(std::move(layout)),
      kind_(kind),
      updater_(CHoldingUpdater::Create(kind, XHttpClient::GetInstance())),
      cancelEvent_(cancelEvent) {}

bool CHoldingEditDlg::_HandleEvent(kit::EventArgs* evt) {
  // OK must not end the dialog before the broker has answered.
  if (evt->id == kit::EVT_CMD && evt->idFrom == win::IDOK) {
    OnSubmit();
    return true;
  }
  if (evt->id == kit::EVT_CMD && evt->idFrom == win::IDCANCEL) {
    End(win::IDCANCEL);
    holdings_ui::Track(cancelEvent_);
    return true;
  }
  return SHostDialog::_HandleEvent(evt);
}

void CHoldingEditDlg::TellAfterClosing(const EditResult& r, CHoldingUpdater::Kind kind) {
  const wchar_t* text = nullptr;
  switch (r.end) {
    case EditEnd::kFoundChanged: text = L"change_carried_out"; break;
    case EditEnd::kNotCarriedOut: text = L"change_not_carried_out"; break;
    case EditEnd::kCarriedOutLate: text = L"change_carried_out_late"; break;
    case EditEnd::kUnconfirmed: text = L"change_unconfirmed"; break;
    // The remaining outcomes are not told after closing: plain success, refusal, not sent, gone
    // and not yet known.
    default: return;
  }
  holdings_ui::PostToMain(kind == CHoldingUpdater::Kind::kPosition ? WM_POSITIONS_CHANGED : WM_ENTRUSTS_CHANGED);
  HoldingsShell::Get().Tips(r.end == EditEnd::kNotCarriedOut ? "skin_icon_failed" : "skin_icon_warn", Tr(text));
}

bool CHoldingEditDlg::SendChange(int64_t id, const Json::Value& params, CHoldingUpdater::Shows shows) {
  ShowNotice({}, false);
  nbase::WeakFlagGuard alive = flag_;
  const bool sent = updater_->Send(
      id, params, std::move(shows),
      [this, alive, kind = kind_](const EditResult& r) {
        // Has to come before any member is touched, because the dialog may no longer exist by
        // then; kind is captured as a copy for that reason.
        if (alive.expired()) return TellAfterClosing(r, kind);
        checking_ = r.end == EditEnd::kCannotTellYet;
        if (r.end == EditEnd::kRefused || r.end == EditEnd::kNotSent) ShowNotice({}, false);
        OnEditEnd(r);
        // Result() is 0 until End runs, so a dialog that OnEditEnd has just closed is not
        // refreshed.
        if (!Result()) Refresh();
      },
      [this, alive] {
        if (alive.expired()) return;
        checking_ = true;
        ShowNotice(Tr(L"hold_edit_checking"), false);
        Refresh();
      });
  if (!sent) ShowNotice(Tr(L"order_not_signed_in"), true);
  // After a successful send the updater is busy, so this refresh disables OK and changes its text
  // through UpdateOk.
  Refresh();
  return sent;
}

void CHoldingEditDlg::UpdateOk(bool ready) {
  kit::SWindow* ok = FindChildByID(win::IDOK);
  if (!ok) return;
  ok->EnableWindow(ready && !Busy(), true);
  // checking_ is tested first because the updater is still busy while a lost reply is being
  // checked, and the sending text would win otherwise.
  ok->SetWindowText(Tr(checking_ ? L"order_checking_btn" : updater_->Busy() ? L"order_sending_btn" : L"1_1"));
}

void CHoldingEditDlg::End(int result) {
  result_ = result;
  flag_ = std::make_shared<nbase::WeakFlag>();  // no quote or reply reaches a dialog that has ended
  EndDialog(result);
}

void CHoldingEditDlg::ShowNotice(const std::wstring& text, bool error) {
  kit::SWindow* notice = Child("lb_notice");
  if (!notice) return;
  notice->SetAttribute("colorText", error ? "@color/danger" : "@color/text_muted");
  notice->SetWindowText(text);
  notice->SetVisible(!text.empty(), true);
}

bool CHoldingEditDlg::Checked(const char* name) const {
  const kit::SWindow* w = Child(name);
  return w && w->IsChecked();
}
