/*
 * Fills the voucher picker's rows and turns ticks into a set of chosen ids. The dialog attaches
 * its adapter to the list at WM_INITDIALOG; getView then draws each row from vouchers_ and
 * chosen_, and a tick comes back through OnTick, which changes chosen_ and has the rows drawn
 * again. The row's index, kept in the check box's user data, links the two directions.
 */
#include "wallet/CVoucherDlg.h"

#include "platform/kit/Events.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "ctrls/PopupUi.h"

using popup_ui::W16;

namespace {

void SetTextAndTip(kit::SWindow* row, const char* name, const std::wstring& text, bool tip) {
  kit::SWindow* w = row->FindChildByName(name);
  if (!w) return;
  w->SetWindowText(text);
  if (tip) w->SetToolTipText(text);
}

}  // namespace

void YHQDataAdapter::SetVouchers(std::vector<VoucherModel> list) {
  vouchers_ = std::move(list);
  notifyDataSetChanged();
}

void YHQDataAdapter::getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) {
  // Must be read before InitPanel. Panels are reused for other rows, and subscribing again on each
  // call would run OnTick several times for one click.
  const bool fresh = item->GetChildrenCount() == 0;
  kit::InitPanel(item, xmlTemplate);
  kit::SWindow* box = item->FindChildByName("ck_sel");
  if (fresh && box)
    box->GetEventSet().Subscribe(kit::EVT_CMD, [this, box](kit::EventArgs*) {
      OnTick(box);
      return true;
    });
  const auto index = static_cast<size_t>(position);
  // The extra last row ends here: with 3 vouchers getCount gives 4, and position 3 is hidden. The
  // visible branch has to show the row again, since its panel may have been hidden before.
  if (index >= vouchers_.size()) {
    item->SetVisible(false, true);
    return;
  }
  item->SetVisible(true, true);
  const VoucherModel v = vouchers_[index];
  item->EnableWindow(v.inUse, true);
  SetTextAndTip(item, "lb_amt", L"$" + W16(v.amount), false);
  // What cannot pay this order reads as such, not only as a box that does not tick.
  if (kit::SWindow* amount = item->FindChildByName("lb_amt"))
    amount->SetAttribute("colorText", v.inUse ? "@color/warning" : "@color/text_disabled");
  if (kit::SWindow* title = item->FindChildByName("lb_title"))
    title->SetAttribute("colorText", v.inUse ? "@color/text" : "@color/text_disabled");
  SetTextAndTip(item, "lb_title", popup_ui::Tr(W16(v.title)), true);
  SetTextAndTip(item, "lb_remak", W16(v.remark), true);
  SetTextAndTip(item, "lb_exp_info", W16(v.expireText), true);
  if (box) {
    box->SetCheck(chosen_.count(v.voucherId) > 0);
    // The click handler captured the box, not the row, so the index is renewed whenever the panel
    // is bound to another voucher.
    box->SetUserData(static_cast<intptr_t>(index));
    box->EnableWindow(v.inUse, true);
  }
}

void YHQDataAdapter::OnTick(kit::SWindow* box) {
  const auto index = static_cast<size_t>(box->GetUserData());
  if (index >= vouchers_.size()) return;
  VoucherModel& v = vouchers_[index];
  // A voucher that cannot pay this order is never chosen by a tick.
  if (!v.inUse) {
    // Puts the box back to what chosen_ says, as the click may already have changed it. An id
    // handed in as chosen therefore stays ticked.
    box->SetCheck(chosen_.count(v.voucherId) > 0);
    return;
  }
  v.selected = box->IsChecked();
  if (v.selected) {
    chosen_.insert(v.voucherId);
  } else {
    chosen_.erase(v.voucherId);
  }
  // Rows sharing the id show the same state.
  notifyDataSetChanged();
}

CVoucherDlg::CVoucherDlg(std::string code)
    : XDlg("LAYOUT:XML_YHQ_WND"), adapter_(std::make_shared<YHQDataAdapter>(std::move(code))) {}

bool CVoucherDlg::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM, win::LRESULT&) {
  if (msg != win::WM_INITDIALOG) return false;
  popup_ui::RegisterWindow(m_hWnd);
  if (auto* list = FindChildByName2<kit::SListViewBase>("lv_yhq")) list->SetAdapter(adapter_);
  popup_ui::Show(GetRoot(), "lb_empty", adapter_->Vouchers().empty());
  // Returning false leaves WM_INITDIALOG open to further handling after the list has been set up.
  return false;
}

void CVoucherDlg::OnFinalMessage(win::HWND hwnd) {
  popup_ui::UnregisterWindow(hwnd);
  XDlg::OnFinalMessage(hwnd);
}
