// The task centre ("LAYOUT:XML_TASK_WND") under the main window's task button: up to three tabs
// the server names ("rd_task_1" to "rd_task_3", a red dot while a reward waits), and the tasks of
// the selected tab in "lv_task": icon, name, reward, progress of counted tasks or the sub-tasks of
// a combined one, and one button that claims a finished task's reward
// ("/api/user/task/insert/reward", then 3150 to the main window) or opens where the task is done
// (its link, as 3142 to the main window). New users see a guide on the first tab once ("newbieTask").
// The tab chosen last is kept for the next opening (CurrentTab) until the main window resets it at
// sign-in.
//
// User-interface thread only. The main window makes one per click (Open); it destroys itself when
// it loses the focus and deletes itself with its window.
#pragma once

#include <json/value.h>

#include <memory>

#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"

class SGuild;
class XResponse;
namespace popup_ui {
class RowsAdapter;
}

class XTaskWnd : public kit::SHostWnd {
 public:
  // Makes the pop-up owned by the main window with its top-right corner at (right, top) in screen
  // coordinates, shows it and gives it the focus.
  static XTaskWnd* Open(win::HWND owner, int right, int top);
  // The tab shown first (0 to 4); the main window sets it at sign-in and for "mission" links.
  static int& CurrentTab();

  const Json::Value& Tasks() const { return tasks_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnFinalMessage(win::HWND hwnd) override;

 private:
  XTaskWnd();
  ~XTaskWnd() override;
  void RequestTitles();
  void UpdateTabs();
  void OnTabClick(int tab);
  void RequestTaskList(int tab);
  void OnTaskListReply(int tab, uint32_t type, const XResponse& reply);
  void ShowTaskList(uint32_t type);
  void ShowNewbieGuide();
  SGuild* Guide() const;
  void FillRow(int row, kit::SWindow* panel);
  void OnGo(int row, kit::SWindow* button);
  void Claim(const std::string& taskId, int row);
  // A claim whose reply was lost at lostAtMs: the tab's tasks read again tell what became of it
  // (read once more after the late calls when they could not tell yet) and are shown while the
  // window lives (self is touched only then).
  static void SettleLostClaim(XTaskWnd* self, const std::string& taskId, int tab, uint32_t type, int row,
                              nbase::WeakFlagPtr claim, nbase::WeakFlagGuard window, uint64_t lostAtMs);
  void EnableGoButton(int tab, int row);

  Json::Value tabs_;
  Json::Value tasks_;  // "infoList" of the tab shown
  int listTab_ = 0;
  // Titles and lists have guards of their own: a tab switch must not drop the titles' reply.
  nbase::WeakFlagPtr titlesGuard_;
  nbase::WeakFlagPtr listGuard_;
  nbase::WeakFlagPtr life_;  // lives with the window: a claim's reply touches it only meanwhile
  std::shared_ptr<popup_ui::RowsAdapter> rows_;
};
