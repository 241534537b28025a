/*
 * Lists the payment channels and sends the chosen one as a payment request. Channels from the
 * constructor and from the server both pass through RefreshView, which sets the rows, the choice
 * and the pay button together. OnPay posts the choice, and OnPayReply sorts the answer:
 * unconfirmed, refused, a document step first, or an address that HandOver gives to the main
 * window as the dialog ends. paying_ holds back a second request while one is on its way.
 */
#include "wallet/XPayDlg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/AppMessages.h"
#include "ctrls/XMsgBox.h"
#include "ctrls/XTipsWnd.h"
#include "net/UserDataRequests.h"
#include "net/XHttpClient.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/controls/SListView.h"
#include "ctrls/PopupUi.h"
#include "web/CDlgWebView.h"
#include "web/WebShell.h"

using popup_ui::Text;
using popup_ui::Tr;
using popup_ui::W;

namespace {

// Rows shown before the trader asks for all of them.
constexpr int kCollapsedRows = 2;

// What is paid, as money is written in every window: dollars with cents ("$100.00"); another
// currency's amount with cents and its code. A text that is no number is shown as it came.
std::wstring AmountText(const std::string& amount, const std::string& currency) {
  char* end = nullptr;
  const double v = std::strtod(amount.c_str(), &end);
  // The whole text must be a finite number: "12abc" stops at the "a" and "nan" parses but is not
  // finite, so both are shown unchanged.
  if (amount.empty() || end == amount.c_str() || *end != '\0' || !std::isfinite(v))
    return W(amount) + (currency.empty() ? L"" : L" " + W(currency));
  char digits[64];
  // The sign is taken off here and put before the dollar mark: -5 in USD gives "-$5.00", and 12.5
  // in EUR gives "12.50 EUR".
  std::snprintf(digits, sizeof digits, "%.2f", std::fabs(v));
  const std::wstring sign = v < 0 ? L"-" : L"";
  if (currency.empty() || currency == "USD") return sign + L"$" + W(digits);
  return sign + W(digits) + L" " + W(currency);
}

}  // namespace

// A package without a currency is shown and paid in USD.
XPayDlg::XPayDlg(const Json::Value& channels, const Json::Value& package)
    : XDlg("LAYOUT:XML_PAY_CHANNEL"),
      channels_(channels),
      amount_(Text(package, "amount")),
      currency_(Text(package, "currency", "USD")),
      packageId_(Text(package, "packageId")),
      rechargeSource_(Text(package, "rechargeSource")) {
  OnCommand("bt_load_more", [this] { OnShowAll(); });
  OnCommandId(win::IDOK, [this] { OnPay(); });
}

XPayDlg::~XPayDlg() = default;

bool XPayDlg::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT&) {
  if (msg == win::WM_INITDIALOG) OnInitDialog();
  return false;
}

void XPayDlg::OnInitDialog() {
  if (kit::SWindow* ok = FindChildByID(win::IDOK)) ok->EnableWindow(false, true);
  SetChildText("lb_amount", AmountText(amount_, currency_));
  rows_ = popup_ui::AttachRows(GetRoot(), "lv_pay_channel", [this](int row, kit::SWindow* panel) {
    // Tested before channels_ is indexed, as a row may still be bound after a shorter list has
    // replaced the old one.
    if (row >= ChannelCount()) {
      panel->SetVisible(false, true);
      return;
    }
    panel->SetVisible(true, true);
    // The chosen channel's card carries the accent frame.
    auto* list = FindChildByName2<kit::SListViewBase>("lv_pay_channel");
    if (kit::SWindow* card = panel->FindChildByName("wnd_channel"))
      card->SetAttribute("skin", list && list->GetSel() == row ? "skn_trial_bg_h" : "skn_trial_bg_n");
    const Json::Value& channel = channels_[row];
    popup_ui::SetText(panel, "payName", W(Text(channel, "payName")));
    popup_ui::SetText(panel, "paySubTitle", W(Text(channel, "prompt")));
  });
  if (auto* list = FindChildByName2<kit::SListViewBase>("lv_pay_channel"))
    list->GetEventSet().Subscribe(kit::EVT_LV_SELCHANGED, [this](kit::EventArgs*) {
      popup_ui::Track("7_16_3");
      // The same count is set again only to rebind the rows, since the accent frame is chosen
      // while a row is bound.
      if (rows_) rows_->SetCount(rows_->getCount());
      return false;
    });
  // Channels handed in show at once; the server's list replaces them.
  if (channels_.isArray()) RefreshView();
  weak_ = std::make_shared<nbase::WeakFlag>();
  CUserDataRequests::GetInstance().RequestRechargeTypeList(weak_, [this](const XResponse& r) { OnChannelReply(r); });
}

void XPayDlg::OnChannelReply(const XResponse& reply) {
  if (reply.IsSuccess()) {
    const Json::Value data = reply.GetData();
    // A successful reply whose data is no array becomes an empty list, which shows the no-channel
    // text and keeps payment disabled.
    channels_ = data.isArray() ? data : Json::Value(Json::arrayValue);
    RefreshView();
    return;
  }
  // Without the server's list the dialog ends, even if handed-in channels were on show. The
  // message then runs without an owner, because this window is closing.
  EndDialog(1);
  XMsgBox box(Tr(L"wallet_pay_title"), L"", W(reply.GetErrorInfo()), {}, XMsgBox::kOk, true);
  box.DoModal(nullptr);
}

void XPayDlg::RefreshView() {
  const int count = ChannelCount();
  // A short list resets the state, so a longer one that follows starts collapsed again.
  if (count <= kCollapsedRows) expanded_ = false;
  popup_ui::Show(GetRoot(), "wnd_loading", false);
  popup_ui::Show(GetRoot(), "lv_pay_channel", true);
  popup_ui::Show(GetRoot(), "lb_no_channel", count == 0);
  popup_ui::Show(GetRoot(), "bt_load_more", count > kCollapsedRows && !expanded_);
  // With 5 channels, 2 rows show at first and 5 once expanded; with 2 channels both show and the
  // button stays hidden.
  const int rows = expanded_ || count <= kCollapsedRows ? count : kCollapsedRows;
  if (rows_) rows_->SetCount(rows);
  // Comes after the count, so the row to choose exists. Each refresh goes back to the first
  // channel, also the one made by OnShowAll.
  if (auto* list = FindChildByName2<kit::SListViewBase>("lv_pay_channel")) list->SetSel(count > 0 ? 0 : -1);
  if (rows_) rows_->SetCount(rows);  // the first card shows as chosen
  // The channel list may arrive while a payment is on its way; testing paying_ keeps that reply
  // from enabling the button.
  if (kit::SWindow* ok = FindChildByID(win::IDOK)) ok->EnableWindow(count > 0 && !paying_, true);
}

void XPayDlg::OnShowAll() {
  popup_ui::Track("7_16_4");
  expanded_ = !expanded_;
  popup_ui::Show(GetRoot(), "bt_load_more", false);
  RefreshView();
}

void XPayDlg::OnPay() {
  popup_ui::Track("7_16_5");
  auto* list = FindChildByName2<kit::SListViewBase>("lv_pay_channel");
  const int row = list ? list->GetSel() : -1;
  if (paying_ || !list || ChannelCount() == 0) return;
  // Without a chosen channel there is nothing to pay through.
  if (row < 0 || row >= ChannelCount() || row >= list->GetCount()) {
    ShowToast(m_hWnd, Tr(L"wallet_pay_choose"));
    return;
  }
  if (unconfirmedPay_) {
    // The last request may have opened a payment page the trader never saw: a second one is
    // started only on the trader's word.
    XMsgBox ask(Tr(L"wallet_pay_title"), L"", Tr(L"wallet_pay_again"), "skin_icon_warn", XMsgBox::kOkCancel, true);
    if (ask.DoModal(m_hWnd) != win::IDOK) return;
  }
  Json::Value params(Json::objectValue);
  params["rechargeVersionNo"] = 3;
  params["amount"] = amount_;
  params["methodId"] = Text(channels_[row], "methodId");
  params["currency"] = currency_;
  params["packageId"] = packageId_;
  params["rechargeSource"] = rechargeSource_;
  // Set before the request goes out and cleared first thing in OnPayReply, so every outcome lets
  // the trader pay again.
  paying_ = true;
  if (kit::SWindow* ok = FindChildByID(win::IDOK)) ok->EnableWindow(false, true);
  popup_ui::Show(GetRoot(), "lb_paying", true);
  payFlag_ = std::make_shared<nbase::WeakFlag>();
  XHttpClient::GetInstance().PostAsync("/api/recharge/pay", params, payFlag_,
                                       [this](const XResponse& r) { OnPayReply(r); }, false);
}

void XPayDlg::OnPayReply(const XResponse& reply) {
  paying_ = false;
  popup_ui::Show(GetRoot(), "lb_paying", false);
  if (kit::SWindow* ok = FindChildByID(win::IDOK)) ok->EnableWindow(ChannelCount() > 0, true);
  // Stored for each reply, so a definite answer, good or bad, also ends the extra question before
  // the next payment.
  unconfirmedPay_ = reply.IsUnconfirmed();
  if (unconfirmedPay_) {
    // No list shows a payment page: the trader is told it may exist, never that it failed.
    XMsgBox box(Tr(L"wallet_pay_title"), L"", Tr(L"wallet_pay_unconfirmed"), "skin_icon_warn", XMsgBox::kOk, true);
    box.DoModal(m_hWnd);
    return;
  }
  if (!reply.IsSuccess()) {
    // This code ends the dialog with 8, the result HandOver gives too; other refusals leave it
    // open so another channel can be tried.
    if (reply.GetErrorCode() == 80043) {
      ShowToast(m_hWnd, Tr(L"7_27"));
      EndDialog(8);
      return;
    }
    XMsgBox box(L"", L"", W(reply.GetErrorInfo()), {}, XMsgBox::kOk, true);
    box.DoModal(m_hWnd);
    return;
  }
  const Json::Value data = reply.GetData();
  const std::string code = Text(data, "code");
  const std::string message = Text(data, "message");
  const std::string url = Text(data, "url");
  if (code == "80004" || code == "80012") {
    // The account document comes first; declined, the payment goes on.
    XMsgBox box(L"", L"", W(message), {}, code == "80004" ? XMsgBox::kOkCancel : XMsgBox::kOk, true);
    // For 80004 the first button reads "14_42" and the second "14_41"; for 80012 the only button
    // reads "14_41".
    box.SetButtonText(code == "80004" ? Tr(L"14_42") : Tr(L"14_41"), Tr(L"14_41"));
    // OK opens the document step and leaves this dialog open. Any other way out of the box goes on
    // to the payment address.
    if (box.DoModal(m_hWnd) == win::IDOK) {
      OpenDocumentStep({});
      return;
    }
    HandOver(url);
    return;
  }
  // An empty code counts as accepted, just like "0". The rest show their message and return
  // without ending the dialog.
  if (!code.empty() && code != "0") {
    XMsgBox box(L"", L"", W(message), {}, XMsgBox::kOk, true);
    box.DoModal(m_hWnd);
    // Tested first, so this code opens the help page even when the reply also carries an address.
    if (code == "80007") {
      popup_ui::PostToMain(WM_OPEN_HELP_PAGE, 0, 0);
    } else if (!url.empty() && !weburl::IsWebAddress(url, true)) {
      OpenDocumentStep(url);
    } else if (!url.empty()) {
      ShowWebDialog(Tr(L"5_44"), W(url));
    }
    return;
  }
  HandOver(url);
}

void XPayDlg::HandOver(const std::string& url) {
  // The address belongs to OnPayReply, which is still running, so it can be read after the dialog
  // has been told to end.
  EndDialog(8);
  auto* param = new AppCommandParam;
  // A web address and a text without "://" pass unchanged; only an address with another scheme is
  // turned into a link command.
  param->link = weburl::IsWebAddress(url, true) || url.find("://") == std::string::npos ? url : weburl::LinkCommand(url);
  // lParam 0: this dialog is ending and must not be reached through the message later.
  if (!popup_ui::PostToMain(WM_OPEN_LINK, reinterpret_cast<win::WPARAM>(param), 0)) delete param;
}

void XPayDlg::OpenDocumentStep(const std::string& url) {
  // The main window appends the address percent-encoded to the deposit page's and frees it.
  auto* text = url.empty() ? nullptr : new std::wstring(W(url));
  // An empty address is sent as a null lParam. If the post fails the text is still owned here, and
  // deleting null does nothing.
  if (!popup_ui::PostToMain(WM_OPEN_PROFILE_DOCUMENT, 3, reinterpret_cast<win::LPARAM>(text))) delete text;
}
