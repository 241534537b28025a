// The loss-cashback pop-up ("LAYOUT:XML_TREADE_LOSS_DLG"): what a losing trade earned back, the
// cashback so far and what is left; page "loss_show" (type 0, cashback credited) or "loss_limit"
// (type 1, the limit is reached: deposit for more). "btn_trade" posts 3138 (trade again) or 3126
// with wParam 12 (the cashback deposit page) to the main window; both it and the close button
// destroy the pop-up.
//
// User-interface thread only. Modeless: the main window makes one per notice (SetData, Create
// as an owned tool pop-up, WM_INITDIALOG, show) and keeps no reference; the object deletes itself
// with its window. CloseAll ends every open one (sign-out).
#pragma once

#include <json/value.h>

#include <cstddef>

#include "platform/kit/SHostWnd.h"

class XTradeLossDlg : public kit::SHostWnd {
 public:
  XTradeLossDlg();
  ~XTradeLossDlg() override;

  // Before WM_INITDIALOG.
  void SetData(const Json::Value& data) { data_ = data; }

  static void CloseAll();
  static size_t OpenCount();

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnFinalMessage(win::HWND hwnd) override;
  void OnLanguageChanged() override;

 private:
  void OnInitDialog();
  void FillView();
  void OnAction();
  void OnCloseButton();

  Json::Value data_;
  int type_ = 0;
};
