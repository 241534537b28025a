#include "message/XNoviceDlgs.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/TimeUtil.h"
#include "base/UserDataMgr.h"
#include "platform/kit/SWindow.h"
#include "ctrls/PopupUi.h"

using popup_ui::Format;
using popup_ui::SetText;
using popup_ui::W;

namespace {

constexpr int kFirstButton = 701;

std::wstring W16(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

// Slots "trail_item_1" to "trail_item_<slots>": the first count are shown and filled with their
// element, the rest hidden; then the dialog takes the height of what it shows.
void FillSlots(XDlg& dlg, int slots, size_t count, const std::function<void(kit::SWindow*, size_t)>& fill) {
  for (int n = 1; n <= slots; ++n) {
    kit::SWindow* slot = dlg.FindChildByName("trail_item_" + std::to_string(n));
    if (!slot) continue;
    const bool shown = count >= static_cast<size_t>(n);
    slot->SetVisible(shown, true);
    if (shown) fill(slot, static_cast<size_t>(n - 1));
  }
  popup_ui::FitHeight(dlg);
}

void AnnounceGiftHandled(bool broadcast) {
  if (broadcast) AppServices::BroadcastMessage(WM_NOVICE_GIFT_CHANGED, 0, 0);
  popup_ui::PostToMain(WM_NOVICE_GIFT_CHANGED);
}

// How a voucher's "use" button looks by its status: skin (nullptr: left), enabled, text, tip.
struct UseLook {
  int status;
  const char* skin;
  bool enabled;
  const wchar_t* text;
  const wchar_t* tip;
};
const UseLook kUseLooks[] = {
    {1, nullptr, true, L"7_4", L"7_4"},          {2, "", false, L"7_5", L"7_8"},
    {3, "", false, L"3_107", L"3_107"},          {4, "_skin.sys.btn", true, L"7_6", L"7_6"},
    {5, "skn_btn_o", false, L"7_4", L"7_4"},     {6, "", false, L"3_107", L"3_107"},
    {100, "", false, L"7_5", L"7_8"},
};

void FillVoucher(kit::SWindow* slot, const RegVoucherModel& v) {
  popup_ui::Show(slot, "lb_info", v.voucherType == 3);
  popup_ui::Show(slot, "lb_time", v.voucherType != 3);
  if (v.voucherType == 3) {
    SetText(slot, "lb_title", W16(v.title));
    SetText(slot, "lb_info", W16(v.remark));
    SetText(slot, "lb_amt", Format(L"7_22", {W16(v.amount)}));
    return;
  }
  const std::wstring validity =
      Format(L"3_27", {W(FormatDateTimeNearNow(static_cast<int64_t>(v.startTime))), W(FormatDateTimeNearNow(static_cast<int64_t>(v.endTime)))});
  if (kit::SWindow* title = slot->FindChildByName("lb_title")) {
    title->SetWindowText(W16(v.remark));
    title->SetToolTipText(W16(v.remark));
  }
  if (kit::SWindow* time = slot->FindChildByName("lb_time")) {
    time->SetWindowText(Format(L"novice_valid_until", {W16(v.endTimeText)}));
    time->SetToolTipText(time->GetWindowText());
  }
  SetText(slot, "lb_amt", Format(L"7_22", {W16(v.amount)}));
  popup_ui::Show(slot, "img_new", v.isNewIcon);
  kit::SWindow* use = slot->FindChildByName("bt_use");
  if (!use) return;
  use->SetAttribute("colorTextDisable", "@color/x_btn_text_disable");
  use->SetToolTipText(validity);
  for (const UseLook& look : kUseLooks) {
    if (look.status != v.status) continue;
    if (look.skin) use->SetAttribute("skin", look.skin);
    use->EnableWindow(look.enabled, true);
    use->SetWindowText(look.text);
    use->SetToolTipText(look.tip);
  }
}

bool StartsWithHttp(const std::string& link) {
  if (link.size() < 4) return false;
  std::string head = link.substr(0, 4);
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  return head == "http";
}

}  // namespace

// ---- XNoviceQuanDlg ---------------------------------------------------------------------------

XNoviceQuanDlg::XNoviceQuanDlg() : XDlg("LAYOUT:XML_NOVICE_QUAN_DLG") {
  for (int id = kFirstButton; id <= 704; ++id) OnCommandId(id, [this, id] { OnUse(id); });
  OnCommandId(2, [this] { OnCloseButton(); });
}

bool XNoviceQuanDlg::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT&) {
  if (msg == win::WM_INITDIALOG) OnInitDialog();
  return false;
}

void XNoviceQuanDlg::OnInitDialog() {
  const std::vector<RegVoucherModel> list = CUserDataMgr::GetInstance().GetTrialVoucherList();
  FillSlots(*this, 4, list.size(), [&](kit::SWindow* slot, size_t i) { FillVoucher(slot, list[i]); });
}

void XNoviceQuanDlg::OnUse(int id) {
  EndDialog(8);
  static const char* const kEvents[] = {"8_3_2", "8_3_3", "8_3_4", "8_3_6"};
  popup_ui::Track(kEvents[id - kFirstButton]);
  if (id == 704)
    popup_ui::PostToMain(WM_NOVICE_GIFT_CHANGED);
  else
    AppServices::BroadcastMessage(WM_USE_TRIAL_VOUCHER, static_cast<win::WPARAM>(id), 0);
}

void XNoviceQuanDlg::OnCloseButton() {
  popup_ui::PostToMain(WM_NOVICE_GIFT_CHANGED);
  EndDialog(8);
}

// ---- XNoviceGiftDlg ---------------------------------------------------------------------------

XNoviceGiftDlg::XNoviceGiftDlg() : XDlg("LAYOUT:XML_NOVICE_GIFT_DLG") {
  for (int id = kFirstButton; id <= 703; ++id) OnCommandId(id, [this, id] { OnButton(id); });
  OnCommandId(2, [this] { OnCloseButton(); });
}

bool XNoviceGiftDlg::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT&) {
  if (msg == win::WM_INITDIALOG) OnInitDialog();
  return false;
}

void XNoviceGiftDlg::OnInitDialog() {
  const std::vector<RechargePackage> list = CUserDataMgr::GetInstance().GetRechargePackageList();
  FillSlots(*this, 3, list.size(), [&](kit::SWindow* slot, size_t i) {
    SetText(slot, "lb_title", W16(list[i].title));
    SetText(slot, "lb_info", W16(list[i].remark));
    SetText(slot, "lb_amt", Format(L"7_22", {W16(list[i].amount)}));
  });
}

void XNoviceGiftDlg::OnButton(int id) {
  EndDialog(8);
  // The list is read again: it may have changed while the dialog was up, and a package that is
  // gone is not acted on.
  const std::vector<RechargePackage> list = CUserDataMgr::GetInstance().GetRechargePackageList();
  if (id == 701) {
    popup_ui::Track("8_4_2");
    std::string link = list.empty() ? std::string() : list[0].link;
    if (!link.empty() && !StartsWithHttp(link)) {
      if (size_t scheme = link.find("://"); scheme != std::string::npos) link = link.substr(scheme + 3);
      if (popup_ui::HasMain()) {
        auto* param = new AppCommandParam;
        param->link = link;
        popup_ui::SendToMain(WM_OPEN_LINK, reinterpret_cast<win::WPARAM>(param), 0);
      }
    }
  } else if (id == 702) {
    popup_ui::Track("8_4_3");
  } else if (id == 703) {
    popup_ui::Track("8_4_4");
    if (list.size() >= 3) {
      const RechargePackage& p = list[2];
      if (CUserDataMgr::GetInstance().GetAboutYouStatus()) {
        Json::Value package(Json::objectValue);
        package["amount"] = p.rechargeAmount;
        package["currency"] = p.currency;
        package["packageId"] = p.packageId;
        package["rechargeSource"] = p.rechargeSource;
        if (popup_ui::HasMain())
          popup_ui::SendToMain(WM_OPEN_PAY_DIALOG, 0, reinterpret_cast<win::LPARAM>(new Json::Value(package)));
      } else {
        popup_ui::SendToMain(WM_OPEN_PROFILE_DOCUMENT, 0, 0);
      }
    }
  }
  AnnounceGiftHandled(true);
}

void XNoviceGiftDlg::OnCloseButton() {
  EndDialog(8);
  AnnounceGiftHandled(true);
  popup_ui::Track("8_5_1");
}
