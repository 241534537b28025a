#include "wallet/XPayDlg.h"

#include "base/AppMessages.h"
#include "net/UserDataRequests.h"
#include "platform/kit/SWindow.h"
#include "wallet/PopupUi.h"

using popup_ui::Text;
using popup_ui::W;

XPayDlg::XPayDlg(const Json::Value& channels, const Json::Value& package)
    : XDlg("LAYOUT:XML_PAY_CHANNEL"),
      channels_(channels),
      amount_(Text(package, "amount")),
      currency_(Text(package, "currency", "USD")),
      packageId_(Text(package, "packageId")) {
  OnCommand("bt_ok", [this] { OnPay(); });
}

XPayDlg::~XPayDlg() = default;

bool XPayDlg::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT&) {
  if (msg == win::WM_INITDIALOG) OnInitDialog();
  return false;
}

void XPayDlg::OnInitDialog() {
  weak_ = std::make_shared<nbase::WeakFlag>();
  SetChildText("lb_amount", L"$" + W(amount_) + L" " + W(currency_));
  rows_ = popup_ui::AttachRows(GetRoot(), "lv_pay_channel", [this](int row, kit::SWindow* panel) {
    const Json::Value& channel = channels_[row];
    popup_ui::SetText(panel, "payName", W(Text(channel, "payName")));
    popup_ui::SetText(panel, "paySubTitle", W(Text(channel, "prompt")));
  });
  if (channels_.isArray()) {
    ShowChannels();
    return;
  }
  CUserDataRequests::GetInstance().RequestRechargeTypeList(weak_, [this](const XResponse& reply) {
    // A failed list leaves none to choose: the dialog says so instead of waiting.
    channels_ = reply.IsSuccess() && reply.GetData().isArray() ? reply.GetData() : Json::Value(Json::arrayValue);
    ShowChannels();
  });
}

void XPayDlg::ShowChannels() {
  popup_ui::Show(GetRoot(), "wnd_loading", false);
  const int count = channels_.isArray() ? static_cast<int>(channels_.size()) : 0;
  if (rows_) rows_->SetCount(count);
  popup_ui::Show(GetRoot(), "lb_no_channel", count == 0);
  if (kit::SWindow* ok = FindChildByName("bt_ok")) ok->EnableWindow(count > 0 && !packageId_.empty(), true);
}

void XPayDlg::OnPay() {
  popup_ui::Track("7_16_5");
  auto* package = new std::wstring(W(packageId_));
  if (!popup_ui::PostToMain(WM_OPEN_ACTIVITY_PAGE, 0, reinterpret_cast<win::LPARAM>(package))) delete package;
  EndDialog(8);
}
