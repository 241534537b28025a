// The trial rule box ("LAYOUT:XML_TRIAL_RULE"): the rules of the voucher-funded trial order as the
// server words them ("lb_trial_rule"), confirmed once per trader with "bt_ok" (result 1; closing
// otherwise ends it with 2). Confirming rules that carry a code reports them shown
// ("/api/user/voucher/popup/insert") and, once the server took the report, stores the code under
// the trader's "voucher_popup", so order entry does not put the box before this trader again. A
// failed report stores nothing: the box comes again next time.
//
// User-interface thread only; run modally over the main window by order entry and destroyed
// afterwards. The report runs on the workers and may end after the box: its answer is kept for
// the trader who confirmed, never written for another who signed in since.
#pragma once

#include <string>

#include "ctrls/XDlg.h"

class XTrailRule : public XDlg {
 public:
  XTrailRule(std::wstring text, std::string code);

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnFinalMessage(win::HWND hwnd) override;

 private:
  void Confirm();

  std::wstring text_;
  std::string code_;
};
