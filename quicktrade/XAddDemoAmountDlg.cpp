/*
 * Runs the dialog that adds funds to the demo account. OnInit requests the amounts on offer,
 * OnList stores them with the limits, and OnAmountChanged checks what is typed and switches the
 * add button. Send posts the amount, and OnAdded closes the dialog on success, settles a lost
 * reply by comparing balances, or asks whether to stay after a failure. Both the limit check and
 * that comparison start from the balance given to SetBalanceText.
 */
#include "quicktrade/XAddDemoAmountDlg.h"

#include <json/value.h>

#include <cmath>
#include <optional>

#include "base/NumberUtil.h"
#include "base/StrCoding.h"
#include "base/UserDataMgr.h"
#include "net/ChangeFate.h"
#include "ctrls/XMsgBox.h"
#include "ctrls/XTipsWnd.h"
#include "net/CUATracker.h"
#include "net/XHttpClient.h"
#include "net/XResponse.h"
#include "platform/kit/Events.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SEdit.h"

namespace {

std::wstring Tr(const wchar_t* id) { return kit::SApplication::Get().Translate(id); }

// The whole number at the start of a text: blanks and a sign allowed, 0 without digits.
int LeadingNumber(const std::wstring& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == L' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  int64_t n = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    n = n * 10 + (text[i] - L'0');
    // Limiting inside the loop keeps long input from overflowing 64 bits. The limit is one above
    // the largest int so that a negative text can still reach -2147483648; a positive one is cut
    // to 2147483647 below.
    if (n > 2147483647LL) n = 2147483648LL;  // limited to the 32-bit range below
  }
  if (negative) n = -n;
  if (n > 2147483647LL) n = 2147483647LL;
  if (n < -2147483647LL - 1) n = -2147483647LL - 1;
  return static_cast<int>(n);
}

}  // namespace

XAddDemoAmountDlg::XAddDemoAmountDlg(bool fromOrder) : XDlg("LAYOUT:XML_ADD_AMOUNT_DLG"), fromOrder_(fromOrder) {
  if (fromOrder_) CUATracker::GetInstance().Track("19_5_1", "");
  OnCommand("btn_add", [this] { Send(); });
  OnCommand("bt_clear", [this] {
    if (kit::SWindow* edit = FindChildByName("edit_amount")) edit->SetWindowText(std::wstring_view());
  });
  // Command ids 101 to 103 stand for preset positions 0 to 2, so 102 takes amounts_[1]. A click
  // before the list has arrived, or beyond its end, does nothing.
  for (int id = 101; id <= 103; ++id)
    OnCommandId(id, [this, id] {
      kit::SWindow* edit = FindChildByName("edit_amount");
      const size_t at = static_cast<size_t>(id - 101);
      if (!edit || at >= amounts_.size()) return;
      // The bare number goes in, without the "$" of the button's caption, because OnAmountChanged
      // accepts whole numbers alone.
      edit->SetWindowText(amounts_[at]);
      if (fromOrder_) CUATracker::GetInstance().Track("19_5_3", kit::WToUtf8(amounts_[at]).c_str());
    });
  OnEvent(kit::EVT_RE_NOTIFY, "edit_amount", [this](kit::EventArgs* e) {
    if (static_cast<kit::EventRENotify*>(e)->iNotify != kit::EN_CHANGE) return false;
    OnAmountChanged();
    return true;
  });
}

XAddDemoAmountDlg::~XAddDemoAmountDlg() {
  if (fromOrder_) CUATracker::GetInstance().Track("19_5_2", "");
}

void XAddDemoAmountDlg::SetBalanceText(const std::wstring& balance, const std::string& orderAmount) {
  balance_ = balance;
  orderAmount_ = orderAmount;
}

bool XAddDemoAmountDlg::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                             win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) OnInit();  // the kit's own initialisation runs too
  return XDlg::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XAddDemoAmountDlg::OnInit() {
  // Must exist before the first request. Both requests carry this flag because their callbacks
  // hold a bare pointer to the dialog and must not run once it is gone.
  alive_ = std::make_shared<nbase::WeakFlag>();
  if (kit::SWindow* edit = FindChildByName("edit_amount")) {
    edit->SubscribeEvent(kit::EVT_SETFOCUS, [this](kit::EventArgs*) {
      if (kit::SWindow* clear = FindChildByName("bt_clear")) clear->SetVisible(true, true);
      return false;
    });
    edit->SubscribeEvent(kit::EVT_KILLFOCUS, [this](kit::EventArgs*) {
      if (kit::SWindow* clear = FindChildByName("bt_clear")) clear->SetVisible(false, true);
      return false;
    });
  }
  XHttpClient::GetInstance().PostAsync("/api/option/sim/balance/list", Json::Value(Json::objectValue), alive_,
                                       [this](const XResponse& reply) { OnList(reply); }, false);
}

void XAddDemoAmountDlg::OnList(const XResponse& reply) {
  kit::SWindow* edit = FindChildByName("edit_amount");
  if (!reply.IsSuccess()) {
    // Without the list there are no limits to check against, so typing is blocked.
    if (edit) edit->EnableWindow(false, true);
    return;
  }
  if (edit) edit->EnableWindow(true, true);
  const Json::Value data = reply.GetData();
  if (data.isObject()) {
    for (const Json::Value& a : data["amountList"])
      if (a.isIntegral()) amounts_.push_back(std::to_wstring(a.asInt64()));
    // A missing or non-integral limit becomes 0. With a maximum of 0, CheckAmount refuses any sum
    // above 0 and the add button stays off.
    maximum_ = data["maxAmount"].isIntegral() ? data["maxAmount"].asInt() : 0;
    minimum_ = data["minAmount"].isIntegral() ? data["minAmount"].asInt() : 0;
  }
  // A button with no amount to offer stays hidden.
  for (size_t i = 0; i < 3; ++i) {
    kit::SWindow* button = FindChildByName("btn_am" + std::to_string(i + 1));
    if (!button) continue;
    if (i < amounts_.size()) button->SetWindowText(L"$" + amounts_[i]);
    button->SetVisible(i < amounts_.size(), true);
  }
}

// Tests the balance after the top-up, not the amount alone: 1 means above the maximum, 2 below the
// minimum, 0 within the limits. With a balance of 9500 and a maximum of 10000, adding 600 makes
// 10100 and returns 1, while 500 reaches exactly 10000 and is not too much. An unreadable balance
// counts as 0.
int XAddDemoAmountDlg::CheckAmount(int amount) const {
  double balance = 0;
  if (!StringToDouble(kit::WToUtf8(balance_), &balance)) balance = 0;
  const double sum = amount + balance;
  if (sum > maximum_) return 1;
  if (fromOrder_ && sum < minimum_) return 2;
  return 0;
}

void XAddDemoAmountDlg::OnAmountChanged() {
  auto* edit = FindChildByName2<kit::SEdit>("edit_amount");
  kit::SWindow* add = FindChildByName("btn_add");
  if (!edit || !add) return;
  std::wstring text = edit->GetWindowText(true);
  if (text.empty()) {
    add->EnableWindow(false, true);
    return;
  }
  // Only whole amounts: the edit keeps the number its text begins with.
  const int n = LeadingNumber(text);
  // "12a" is rewritten as "12" and "007" as "7". The change raised by the rewrite comes back here
  // with text equal to its number, so the second pass goes on to the check and the rewriting ends.
  if (std::to_wstring(n) != text) {
    text = std::to_wstring(n);
    edit->SetWindowText(std::wstring_view());
    edit->ReplaceSel(text);  // raises the change again, with the cleaned text
    return;
  }
  const int result = CheckAmount(n);
  if (kit::SWindow* tip = FindChildByName("error_tip")) {
    std::wstring message = Tr(L"13_44");
    if (result == 1) {
      message = Tr(L"13_45");
      // 7 is the length of the placeholder "&value&", which gives way to the maximum.
      if (size_t at = message.find(L"&value&"); at != std::wstring::npos) message.replace(at, 7, std::to_wstring(maximum_));
    }
    tip->SetWindowText(message);
    tip->SetVisible(result != 0, true);
  }
  edit->SetErrorState(result == 1);
  // Falling below the minimum shows the tip but does not block adding; exceeding the maximum does,
  // as does an amount of 0 or less.
  add->EnableWindow(n > 0 && result != 1, true);
}

void XAddDemoAmountDlg::Send() {
  kit::SWindow* edit = FindChildByName("edit_amount");
  if (!edit) return;
  const std::wstring amount = edit->GetWindowText(true);
  Json::Value params(Json::objectValue);
  params["amount"] = kit::WToUtf8(amount);
  params["simulation"] = "1";
  // The number is captured at sending, since the edit may hold something else when the reply comes
  // and SettleLostTopUp must compare with what was sent.
  XHttpClient::GetInstance().PostAsync("/api/option/add/sim/balance", params, alive_,
                                       [this, amount = LeadingNumber(amount)](const XResponse& reply) {
                                         OnAdded(reply, amount);
                                       },
                                       false);
  if (fromOrder_) CUATracker::GetInstance().Track("19_5_4", "");
}

// Settles a lost reply from a balance read afterwards. With 100 before and a top-up of 50, the
// lambda answers true for 150, false for 100 and nothing for 130. If the earlier balance was
// unreadable, it cannot decide either.
ChangeFate XAddDemoAmountDlg::SettleLostTopUp(const XResponse& reply, int amount) {
  double before = 0;
  const bool known = StringToDouble(kit::WToUtf8(balance_), &before);
  std::string after;
  const ChangeFate fate = FateOf(reply, [&](const Json::Value& data) -> std::optional<bool> {
    double now = 0;
    if (!data.isObject() || !StringToDouble(data.get("balance", "").asString(), &now)) return std::nullopt;
    after = data["balance"].asString();
    // Cents apart at most: the balance is money as text.
    if (known && std::fabs(now - (before + amount)) < 0.005) return true;
    if (known && std::fabs(now - before) < 0.005) return false;
    return std::nullopt;  // moved otherwise (a demo position closed meanwhile): it cannot tell
  });
  // Still empty when no readable balance came back; the known balance is then kept.
  if (!after.empty()) {
    // The broker's balance, whatever became of the top-up: it is what the trader now has.
    balance_ = kit::Utf8ToW(after);
    CUserDataMgr::GetInstance().SetDemoBalance(after);
  }
  return fate;
}

void XAddDemoAmountDlg::OnAdded(const XResponse& reply, int amount) {
  // A reply that is not in doubt counts as answered, whether it reports success or refusal, and
  // skips the balance comparison.
  const ChangeFate fate = reply.IsUnconfirmed() ? SettleLostTopUp(reply, amount) : ChangeFate::kAnswered;
  if (fate == ChangeFate::kStillNotCarriedOut) return;
  // It may still be carried out: no second top-up is offered until the balance read later tells.
  if (fate == ChangeFate::kCannotTellYet) {
    if (kit::SWindow* add = FindChildByName("btn_add")) add->EnableWindow(false, true);
  } else {
    // Checks the typed amount again, because settling may have changed balance_ and an earlier
    // undecided pass may have left the button off.
    OnAmountChanged();
  }
  if (reply.IsSuccess() || CarriedOut(fate)) {
    if (CarriedOut(fate))
      ShowFateTips(fate, Tr(L"13_46"));
    else
      ShowTipsWnd("skin_icon_success", L"", Tr(L"13_46"), L"");
    EndDialog(8);
    return;
  }
  if (fate == ChangeFate::kCannotTellYet) {
    // Nothing to try yet: the dialog stays, and is told again once the balance can tell.
    XMsgBox wait(Tr(L"5_110"), L"", Tr(FateTextId(fate)), "skin_icon_warn", XMsgBox::kOk, true);
    wait.DoModal(GetHwnd());
    return;
  }
  CUATracker& tracker = CUATracker::GetInstance();
  if (fromOrder_) tracker.Track("19_5_5", "");
  // A top-up in doubt is not called a failure: the trader is told to look before adding again.
  const std::wstring title = fate == ChangeFate::kUnconfirmed ? std::wstring() : Tr(L"13_48");
  // An answered refusal shows the server's own error text; a lost reply shows the text for its
  // fate.
  const std::wstring text = fate == ChangeFate::kAnswered ? kit::Utf8ToW(reply.GetErrorInfo()) : Tr(FateTextId(fate));
  XMsgBox box(Tr(L"5_110"), title, text, "skin_icon_warn", XMsgBox::kOkCancel, true);
  box.SetButtonText(Tr(L"5_13"), Tr(L"5_26"));
  const bool stay = box.DoModal(GetHwnd()) == win::IDOK;
  if (fromOrder_ && stay) tracker.Track("19_5_7", "");
  if (fromOrder_) tracker.Track("19_5_6", "");
  // Giving up ends with the same code 8 as success, so the code does not tell a caller which of
  // them happened.
  if (!stay) EndDialog(8);
}
