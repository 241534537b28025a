// The daily check-in pop-up ("LAYOUT:XML_SIGIN_WND") under the main window's check-in button: the
// days of the cycle ("signin_icon1" to "signin_icon7": checked in, missed or open, each with its
// credit; "signin_icon8" is the extra streak slot the server may show, missed or earned), the
// server's subtitle and tip, and "check_btn". When today is still open it checks the
// trader in by itself, once per pop-up; once today is done the button shows today's credit, or
// "12_5" when yesterday was missed, whose click asks how to make the day up and has the main
// window run the make-up dialog (3147: a question, 3148: a task). "tnc_btn" opens the rules (3146).
// A check-in posts 3150 to the main window so the badges follow.
//
// User-interface thread only. The main window makes one per click (Open); it destroys itself when
// it loses the focus and deletes itself with its window. Replies after that are dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"

class XResponse;

class XSignIn : public kit::SHostWnd {
 public:
  struct Day {
    std::string credit;
    bool today = false;
    uint32_t sort = 0;
    uint32_t status = 0;  // 0 open, 1 checked in, 2 missed
  };

  // Makes the pop-up owned by the main window with its top-right corner at (right, top) in screen
  // coordinates, shows it and gives it the focus.
  static XSignIn* Open(win::HWND owner, int right, int top);

  const std::vector<Day>& Days() const { return days_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnFinalMessage(win::HWND hwnd) override;

 private:
  XSignIn();
  void RequestList();
  void OnListReply(const XResponse& reply);
  void UpdateView();
  void RequestCheckIn();
  // A check-in whose reply was lost: the days read again are shown and tell what became of it.
  void OnLostCheckIn(const XResponse& reply);
  void OnCheckButton();
  void OnEndorsementReply(const XResponse& reply);

  std::vector<Day> days_;
  int todayIndex_ = -1;
  std::string subTitle_, btnTips_, lsStatus_ = "0", lsShow_ = "0";
  bool autoCheckInSent_ = false;
  nbase::WeakFlagPtr weak_;
};
