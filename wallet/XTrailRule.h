// The trial-order rule box ("LAYOUT:XML_TRAIL_RULE"): the rules of trial orders as the server
// words them, accepted with "btn_ok" (result 1). Accepting stores the rules' code under the
// per-user key "voucher_popup", so the box is not put before the trader again for those rules.
//
// User-interface thread only; run modally over the main window and destroyed afterwards.
#pragma once

#include <string>

#include "platform/kit/SHostDialog.h"

class XTrailRule : public kit::SHostDialog {
 public:
  XTrailRule(std::wstring text, std::string code);

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  std::wstring text_;
  std::string code_;
};
