// The welfare centre's daily reward pop-up ("LAYOUT:XML_WEB_GIFT"): up to four reward cards
// ("wnd_0" to "wnd_3") of today's gift, each with its own "btn_get" (a gift of "selectType" 0,
// one reward to choose) or one "btn_get_all" for all of them. A reward received hides the pop-up
// and tells its owner (WM_DAILY_GIFT_RECEIVED); a refusal keeps it open with the error shown.
//
// User-interface thread only. The welfare pane makes it once as an owned tool pop-up, hands it
// each gift (SetData), places and shows it; it lives as long as the pane.
#pragma once

#include <json/value.h>

#include <array>

#include "ctrls/XWndEx.h"
#include "net/WeakFlag.h"

class XResponse;

class XWebGiftDlg : public XWndEx {
 public:
  static constexpr int kCards = 4;

  XWebGiftDlg();
  ~XWebGiftDlg() override;

  // The window that is told once a reward was received.
  void SetOwnerHwnd(win::HWND owner) { owner_ = owner; }
  void SetData(const Json::Value& gift);
  // Sends the receive request for params ({"welfareKey", "id"}); sender (may be null) is
  // disabled on success and enabled again on failure.
  void ReceiveReward(const Json::Value& params, kit::SWindow* sender);

  // What the card's button and "btn_get_all" would send (null: nothing).
  const Json::Value& CardParams(int card) const { return cardParams_[static_cast<size_t>(card)]; }
  const Json::Value& AllParams() const { return allParams_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnReceiveAll();
  void OnReceiveCard(kit::SWindow* button);
  void OnReceiveReply(const XResponse& reply, kit::SWindow* sender);

  Json::Value gift_;
  std::array<Json::Value, kCards> cardParams_;
  Json::Value allParams_;
  Json::Value lastParams_;
  nbase::WeakFlagPtr weak_;
  bool receiving_ = false;
  win::HWND owner_ = nullptr;
};
