#include "wallet/CVoucherDlg.h"

#include <fmt/format.h>

#include <cmath>

#include "base/NumberUtil.h"
#include "base/StrCoding.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/Text.h"

namespace {

std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

double AmountOf(const std::u16string& text) {
  double v = 0;
  return StringToDouble(Utf16ToUtf8(text), &v) && std::isfinite(v) ? v : 0;
}

std::string Escape(const std::wstring& text) {
  std::string out;
  for (char c : kit::WToUtf8(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

CVoucherDlg::CVoucherDlg(std::string code) : SHostDialog("LAYOUT:XML_VOUCHER_DLG"), code_(std::move(code)) {
  OnCommand("btn_ok", [this] { OnOk(); });
}

bool CVoucherDlg::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT&) {
  if (msg == win::WM_INITDIALOG) OnInitDialog();
  return false;
}

void CVoucherDlg::OnInitDialog() {
  if (kit::SWindow* code = FindChildByName("lb_code")) code->SetWindowText(kit::Utf8ToW(code_));
  kit::SWindow* rows = FindChildByName("wnd_vouchers");
  if (kit::SWindow* empty = FindChildByName("lb_empty")) empty->SetVisible(list_.empty(), true);
  if (!rows) return;
  rows->DestroyAllChildren();
  boxes_.clear();
  for (const VoucherModel& v : list_) {
    const std::wstring title = kit::SApplication::Get().Translate(W(v.title));
    rows->CreateChildren(fmt::format(
        R"(<window layout="hbox" height="44" interval="8" padding="4,2,4,2">)"
        R"(<check name="ck_voucher" weight="1" height="40" layout="vbox" padding="26,2,4,2" tip="{0}">)"
        R"(<text height="20" msgTransparent="1" font="weight:700">{0}</text>)"
        R"(<text height="16" msgTransparent="1" colorText="@color/defTextGray">{1}</text></check>)"
        R"(<text name="lb_amount" width="90" align="right" font="size:15,weight:700" colorText="@color/x_color_up">${2}</text>)"
        R"(</window>)",
        Escape(title), Escape(W(v.expireText)), Escape(W(v.amount))));
    kit::SWindow* row = rows->GetChild(rows->GetChildrenCount() - 1);
    kit::SWindow* box = row ? row->FindChildByName("ck_voucher") : nullptr;
    boxes_.push_back(box);
    if (!box) continue;
    box->SetCheck(v.selectable && selected_.count(v.voucherId) > 0);
    box->EnableWindow(v.selectable);
    box->GetEventSet().Subscribe(kit::EVT_CMD, [this](kit::EventArgs*) {
      ShowTotal();
      return false;
    });
  }
  rows->RequestRelayout();
  ShowTotal();
}

void CVoucherDlg::ShowTotal() {
  double total = 0;
  for (size_t i = 0; i < list_.size() && i < boxes_.size(); ++i)
    if (boxes_[i] && boxes_[i]->IsChecked() && list_[i].selectable) total += AmountOf(list_[i].amount);
  if (kit::SWindow* sum = FindChildByName("lb_total")) sum->SetWindowText(kit::Utf8ToW(fmt::format("${:.2f}", total)));
}

void CVoucherDlg::OnOk() {
  std::set<std::string> chosen;
  for (size_t i = 0; i < list_.size() && i < boxes_.size(); ++i)
    if (boxes_[i] && boxes_[i]->IsChecked() && list_[i].selectable) chosen.insert(list_[i].voucherId);
  selected_ = std::move(chosen);
  EndDialog(1);
}
