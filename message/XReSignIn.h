// The two ways of making up a missed check-in day, run modally by the main window (3147, 3148).
// Both fetch what applies from "/api/user/sign/endorsement/status" when they open; their close
// buttons end them with 8.
//
// XReSignInAnswer ("LAYOUT:XML_RESIGNIN_ANSWER_WND"): one question with its first two answers on
// "answer_radio1"/"answer_radio2". Choosing one marks it right (green) or wrong (red, the other
// green), disables both and sends the answer ("/api/user/sign/insert/answer"); the server's
// "msg" (or its refusal) shows as a toast and stays under the answers ("lb_result"), and an
// answer whose reply was lost is told as the check-in days read again show it (both buttons back
// when it was not carried out). A button without an answer stays hidden.
//
// XReSignInTrans ("LAYOUT:XML_RESIGNIN_TRANS_WND"): up to two tasks that make the day up, a
// deposit (3126 with wParam 9 to the main window) or a trade (3138); each row's "task_btn" acts
// and ends the dialog.
//
// User-interface thread only; replies after the dialog is gone are dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ctrls/XDlg.h"
#include "net/WeakFlag.h"

class XResponse;
namespace popup_ui {
class RowsAdapter;
}

class XReSignInAnswer : public XDlg {
 public:
  struct Answer {
    std::string text;
    uint32_t status = 0;  // 0 right, 1 wrong
    uint32_t no = 0;
  };

  XReSignInAnswer();
  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnQuestionReply(const XResponse& reply);
  void OnAnswer(int index);
  void OnAnswerReply(const XResponse& reply, bool right);
  // The answer's outcome: as a toast over the dialog and as a line under the answers.
  void ShowResult(const std::wstring& text, bool madeUp);

  nbase::WeakFlagPtr weak_;
  uint32_t sort_ = 0;
  std::vector<Answer> answers_;
};

class XReSignInTrans : public XDlg {
 public:
  XReSignInTrans();
  ~XReSignInTrans() override;
  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

  // Frame types of the rows shown (0 deposit, 1 trade, -1 other).
  const std::vector<int>& Types() const { return types_; }

 private:
  void OnFramesReply(const XResponse& reply);
  void OnTaskButton(int row);

  nbase::WeakFlagPtr weak_;
  std::vector<int> types_;
  std::shared_ptr<popup_ui::RowsAdapter> rows_;
};
