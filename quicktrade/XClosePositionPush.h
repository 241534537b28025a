// A pop-up that pages through notices of closed quick positions ("LAYOUT:XML_CLOSE_POSITION_WND"):
// the notice on show with its title and its amount, loss, closing price and fee, a counter such
// as 2/5, paging buttons, and a close button (id 2) that removes the notice on show; the window
// hides when none is left. Nothing in the program opens it yet: a caller creates it on the heap,
// gives it notices with SetNotices, creates and shows its window.
//
// User-interface thread only. The object deletes itself once its native window is destroyed.
#pragma once

#include <json/value.h>

#include <vector>

#include "platform/kit/SHostWnd.h"

class XClosePositionPush : public kit::SHostWnd {
 public:
  XClosePositionPush();

  // Each notice an object with the text members "title", "amount", "loss", "closing_price" and
  // "handling_fee" (a notice with only "body" shows it as its amount); the first is on show.
  void SetNotices(std::vector<Json::Value> notices);
  void Refresh();
  void ShowNext();
  void ShowPrevious();
  void CloseCurrent();
  int Index() const { return index_; }
  size_t Count() const { return notices_.size(); }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnFinalMessage(win::HWND hwnd) override;

 private:
  std::vector<Json::Value> notices_;
  int index_ = 0;
};
