// The mailbox ("LAYOUT:XML_X_MAIL_BOX"): five tab buttons (ids 101 to 105: market notices, trade
// messages, announcements, mail, system messages), each with a badge "lb_msg_cnt" showing its
// unread count ("99+" from 100), over the pages of "tb_mail". It opens on the first tab with unread
// items; visiting a tab with unread items hides its badge and asks the main window once (3204) to
// poll the counts again. "btn_hide" closes it. Each page holds its category's list
// (XMailBoxTabs.h).
//
// User-interface thread only. One at a time (GetOpen); the main window makes it as an owned tool
// pop-up, hands it the counts before WM_INITDIALOG and shows it. The object deletes itself with
// its window.
#pragma once

#include <json/value.h>

#include "platform/kit/SHostWnd.h"

class XMailBoxWnd : public kit::SHostWnd {
 public:
  XMailBoxWnd();
  ~XMailBoxWnd() override;

  static XMailBoxWnd* GetOpen();
  static void CloseOpen();

  // The "data" of the unread-count reply ("quotationCount", "tradeCount", "ggCount",
  // "emailCount", "systemCount"); a missing one counts 0.
  void SetUnreadCounts(const Json::Value& counts);

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnFinalMessage(win::HWND hwnd) override;

 private:
  void OnInitDialog();
  void OnTabClick(int id);
  void OnHide();

  int counts_[5] = {0, 0, 0, 0, 0};  // by tab id - 101
};
