/*
 * Fills the pop-up's cards from one gift and sends the receive request for a single card or for
 * the whole gift. SetData resets the cards, then stores for each reward shown the parameters its
 * button will send. Both button handlers end in ReceiveReward, which lets one request run at a
 * time and passes the answer to OnReceiveReply. There the answer, or the gift read again after a
 * lost reply, decides whether the window hides or the button comes back. weak_ and receiving_ are
 * renewed together with the gift, so an old answer cannot act on a new one.
 */
#include "message/XWebGiftDlg.h"

#include <algorithm>
#include <string>

#include "base/AppMessages.h"
#include "ctrls/XTipsWnd.h"
#include "net/XHttpClient.h"
#include "platform/kit/Events.h"
#include "platform/kit/SWindow.h"
#include "platform/win/Window.h"
#include "ctrls/PopupUi.h"

using popup_ui::Text;
using popup_ui::W;

namespace {

std::string CardName(int card) { return "wnd_" + std::to_string(card); }

// Searches inside the card, because the same child names repeat on every card; a child the layout
// lacks is skipped.
void SetLook(kit::SWindow* card, const char* name, const std::wstring& text, const char* font, const char* color) {
  kit::SWindow* child = card->FindChildByName(name);
  if (!child) return;
  child->SetAttribute("font", font);
  child->SetAttribute("colorText", color);
  child->SetWindowText(text);
}

}  // namespace

XWebGiftDlg::XWebGiftDlg() : XWndEx("LAYOUT:XML_WEB_GIFT") {
  OnCommand("bt_hide", [this] {
    popup_ui::Track("24_6_13");
    // Hidden, not destroyed: the next SetData fills the same window again.
    ShowWindow(win::SW_HIDE);
  });
  OnCommand("btn_get_all", [this] { OnReceiveAll(); });
  // Each card's own button receives that card's reward.
  OnEvent(kit::EVT_CMD, "btn_get", [this](kit::EventArgs* e) {
    OnReceiveCard(e->sender);
    return true;
  });
}

XWebGiftDlg::~XWebGiftDlg() = default;

bool XWebGiftDlg::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                       win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) {
    weak_ = std::make_shared<nbase::WeakFlag>();
    popup_ui::RegisterWindow(m_hWnd);
    result = 0;
    return true;
  }
  if (msg == win::WM_DESTROY) popup_ui::UnregisterWindow(m_hWnd);
  return XWndEx::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XWebGiftDlg::SetData(const Json::Value& gift) {
  // Anything but an object becomes an empty object, so rewardList is then no array and the method
  // ends early with every card hidden.
  gift_ = gift.isObject() ? gift : Json::Value(Json::objectValue);
  const std::string key = Text(gift_, "welfareKey");
  const Json::Value& rewards = gift_["rewardList"];
  const bool each = popup_ui::Int(gift_, "selectType") == 0;
  popup_ui::Show(GetRoot(), "btn_get_all", !each);
  popup_ui::Show(GetRoot(), "lb_subTitle", each);
  popup_ui::SetText(GetRoot(), "lb_tips", W(Text(gift_, "bottomDesc")));
  popup_ui::SetText(GetRoot(), "lb_title", W(Text(gift_, "title")));
  allParams_ = Json::Value();
  // Cleared before filling: when a gift of two rewards follows one of four, cards 2 and 3 stay
  // hidden with null parameters.
  for (int card = 0; card < kCards; ++card) {
    cardParams_[static_cast<size_t>(card)] = Json::Value();
    popup_ui::Show(GetRoot(), CardName(card), false);
  }
  if (!rewards.isArray()) return;
  // Rewards beyond the last card are neither shown nor received: "receive all" sends only what
  // the trader saw.
  const int count = std::min<int>(kCards, static_cast<int>(rewards.size()));
  for (int i = 0; i < count; ++i) {
    kit::SWindow* card = FindChildByName(CardName(i));
    if (!card) continue;
    const Json::Value& reward = rewards[i];
    card->SetVisible(true, true);
    Json::Value params(Json::objectValue);
    params["welfareKey"] = key;
    params["id"] = static_cast<Json::Int64>(popup_ui::Int(reward, "id"));
    cardParams_[static_cast<size_t>(i)] = params;
    allParams_ = params;
    if (kit::SWindow* get = card->FindChildByName("btn_get")) {
      get->SetVisible(each, true);
      get->EnableWindow(true, true);
      // The buttons share one name and one handler, so each carries its card's index for
      // OnReceiveCard to find the parameters by.
      get->SetUserData(i);
    }
    const bool deposit = popup_ui::Int(reward, "type") == 0;
    const char* color = deposit ? "#EA5992FF" : "#F18100FF";
    if (kit::SWindow* face = card->FindChildByName("wnd_gift"))
      face->SetAttribute("skin", deposit ? "skin_fuli_q_charge" : "skin_fuli_q_normal");
    const std::string currency = Text(reward, "currency");
    // With currency "$", rechargeAmount "100" and giveAmount "10", a deposit reward puts "$100"
    // into text 14_14 and shows "+$10" in "money"; another reward shows just "$10" in "amt" and
    // hides "money".
    if (deposit) {
      SetLook(card, "amt", popup_ui::Format(L"14_14", {W(currency + Text(reward, "rechargeAmount"))}), "size:14", color);
      SetLook(card, "money", W("+" + currency + Text(reward, "giveAmount")), "size:22,weight:700", color);
    } else {
      SetLook(card, "amt", W(currency + Text(reward, "giveAmount")), "size:28,weight:700", color);
    }
    popup_ui::Show(card, "money", deposit);
    SetLook(card, "voucherName", W(Text(reward, "voucherName")), "size:14", color);
  }
  if (kit::SWindow* all = FindChildByName("btn_get_all")) all->EnableWindow(true, true);
  // A new gift drops the answer of a receive still under way for the old one.
  weak_ = std::make_shared<nbase::WeakFlag>();
  // The dropped answer can no longer clear this flag; left set, it would make ReceiveReward ignore
  // every click on the new gift.
  receiving_ = false;
}

void XWebGiftDlg::OnReceiveAll() {
  popup_ui::Track("24_6_21");
  if (allParams_.isNull()) return;
  lastParams_ = allParams_;
  ReceiveReward(allParams_, FindChildByName("btn_get_all"));
}

void XWebGiftDlg::OnReceiveCard(kit::SWindow* button) {
  if (!button) return;
  const auto card = static_cast<int>(button->GetUserData());
  // A card without a reward has null parameters, so nothing is sent for it.
  if (card < 0 || card >= kCards || cardParams_[static_cast<size_t>(card)].isNull()) return;
  popup_ui::Track("24_6_14");
  lastParams_ = cardParams_[static_cast<size_t>(card)];
  ReceiveReward(lastParams_, button);
}

void XWebGiftDlg::ReceiveReward(const Json::Value& params, kit::SWindow* sender) {
  // One receive at a time: a second click would be refused by the server ("already received")
  // and, being the newest, would hide the first one's success.
  if (receiving_) return;
  receiving_ = true;
  if (sender) sender->EnableWindow(false, true);
  weak_ = std::make_shared<nbase::WeakFlag>();
  XHttpClient::GetInstance().PostAsync("/api/welfare/receive/every/day/reward", params, weak_,
                                       [this, sender](const XResponse& reply) { OnReceiveReply(reply, sender); },
                                       false);
}

void XWebGiftDlg::OnReceiveReply(const XResponse& reply, kit::SWindow* sender) {
  // A lost reply: today's gift read again still offers this gift until it is received.
  const std::string key = Text(gift_, "welfareKey");
  // For a gift with key "A": a reading without a key means received, "A" means not received, and
  // "B" leaves the fate unconfirmed.
  const ChangeFate fate = FateOf(reply, [&key](const Json::Value& data) -> std::optional<bool> {
    if (!data.isObject()) return std::nullopt;
    const std::string offered = Text(data, "welfareKey");
    if (offered.empty()) return true;
    if (offered == key) return false;
    return std::nullopt;  // another gift by now: it says nothing of this one
  });
  // A late look that still finds the gift on offer changes nothing: FateOf has already asked for
  // further looks, and the user was told the outcome before.
  if (fate == ChangeFate::kStillNotCarriedOut) return;
  // It may still be received: the button stays off until the gift read later tells.
  receiving_ = fate == ChangeFate::kCannotTellYet;
  if (receiving_) return ShowFateTips(fate, L"");
  const bool ok = reply.IsSuccess() || CarriedOut(fate);
  // After a success the button stays off until SetData enables it for the next gift; after a
  // failure it can be pressed again.
  if (sender) sender->EnableWindow(!ok, true);
  if (fate != ChangeFate::kAnswered) ShowFateTips(fate, ok ? L"15_8" : L"");
  if (!ok) {
    if (fate == ChangeFate::kAnswered) ShowTipsWnd("skin_icon_failed", L"", W(reply.GetErrorInfo()), L"");
    return;
  }
  if (fate == ChangeFate::kAnswered) ShowTipsWnd("skin_icon_success", L"", L"15_8", L"");
  lastParams_ = Json::Value();
  ShowWindow(win::SW_HIDE);
  if (owner_) win::PostMessage(owner_, WM_DAILY_GIFT_RECEIVED, 0, 0);
}
