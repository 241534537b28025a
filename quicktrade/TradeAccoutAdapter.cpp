/*
 * Draws the real and demo rows of the account selector and routes the button they share in form.
 * Real figures are read from the live account whenever the row is drawn, while demo figures are
 * the texts last given to SetDemo, which notifies the view. getView leaves a message number in the
 * button's user data, and OnRowButton reads it back to choose the window to post to.
 */
#include "quicktrade/TradeAccoutAdapter.h"

#include "base/AppMessages.h"
#include "platform/kit/Events.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/win/Message.h"
#include "trade/HoldingTexts.h"
#include "trade/LiveMoney.h"
#include "ctrls/PopupUi.h"

void TradeAccoutAdapter::SetDemo(std::wstring balance, std::wstring margin) {
  demoBalance_ = std::move(balance);
  demoMargin_ = std::move(margin);
  notifyDataSetChanged();
}

std::wstring TradeAccoutAdapter::getItemDesc(int position) { return position != 0 ? L"13_3" : L"13_2"; }

void TradeAccoutAdapter::getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) {
  if (item->GetChildrenCount() == 0) {
    kit::InitPanel(item, xmlTemplate);
    if (kit::SWindow* button = item->FindChildByName("btn_op"))
      button->SubscribeEvent(kit::EVT_CMD, [this](kit::EventArgs* e) { return OnRowButton(e); });
  }
  const bool demo = position != 0;
  popup_ui::SetText(item, "lb_acct", getItemDesc(position));
  if (kit::SWindow* qc = item->FindChildByName("lb_qc"))
    qc->SetAttribute("colorText", demo ? "@color/x_text_demo" : "@color/x_btn_text_blue");
  kit::SWindow* button = item->FindChildByName("btn_op");
  if (demo) {
    popup_ui::SetText(item, "lb_amt", L"$" + demoMargin_);
    popup_ui::SetText(item, "lb_avl", L"13_5");
    popup_ui::SetText(item, "lb_amt_avl", L"$" + demoBalance_);
    if (button) {
      // 0 marks the demo button: OnRowButton then posts the top-up request to the owner window
      // instead of a message to the main window.
      button->SetUserData(0);
      button->SetWindowText(L"13_37");
      button->SetToolTipText(L"13_51");
      button->SetAttribute("skin", "skin_btn_light_1");
      button->SetAttribute("colorText", "@color/x_text_normal");
    }
    return;
  }
  const TradeAccount funds = live_money::AccountNow();
  // What is in quick trades, as the demo row tells its margin.
  popup_ui::SetText(item, "lb_amt", holding_text::QuickMarginText(funds));
  popup_ui::SetText(item, "lb_avl", L"3_81");
  popup_ui::SetText(item, "lb_amt_avl", holding_text::FreeMarginText(funds));
  if (button) {
    button->SetUserData(WM_OPEN_ACTIVITY_PAGE);
    button->SetWindowText(L"5_44");
    // Clears the demo tooltip. Both branches set the same button properties, since a reused panel
    // may have shown the other account.
    button->SetToolTipText(L"");
    button->SetAttribute("skin", "skn_def_btn");
    button->SetAttribute("colorText", "@color/x_btn_text_normal");
  }
}

bool TradeAccoutAdapter::OnRowButton(kit::EventArgs* e) {
  if (e->sender) {
    const intptr_t message = e->sender->GetUserData();
    // A nonzero value is itself the message to post. With 0 and no owner window set, nothing is
    // posted.
    if (message != 0) popup_ui::PostToMain(static_cast<win::UINT>(message), 4, 0);
    else if (owner_) win::PostMessage(owner_, WM_QUICK_TOPUP_DEMO, 0, 0);
  }
  popup_ui::Track("18_2_4");
  popup_ui::Track("18_2_5");
  return true;
}
