// The trader search of the follow panel: the search box (XSearchInput, "LAYOUT:XML_SEARCH_WND":
// the edit "et_search_code" with "bt_clear" and "bt_search") and its pop-up list of the traders
// whose nickname matches what is typed (XSearchWizardDlg, "LAYOUT:XML_SEARCH_POP_WND":
// "mclv_code", "lb_no_symbol_tips"), from "/api/trade/copyorder/select/cowuser". Choosing a
// trader (a click, Enter, or "bt_search" for the first match) puts the nickname in the box and
// broadcasts 3118, on which the follow panel reads GetSelectedUserId; clearing the box
// broadcasts it too, with nobody chosen.
//
// The box is created by the native-window host from a "realwnd" of class "XSearchInput", which
// registers it for broadcasts and sends WM_INITDIALOG; it owns the pop-up (an owned tool pop-up).
// User-interface thread only; a search reply for a pop-up that is gone is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"

class XSearchInput;
namespace kit {
class SEdit;
}

class XSearchWizardDlg : public kit::SHostWnd {
 public:
  struct Result {
    int64_t cowUserId = 0;
    std::wstring nick;
  };

  explicit XSearchWizardDlg(XSearchInput* box);
  ~XSearchWizardDlg() override;

  // Follows the edit: its changes search, its focus checks whether the pop-up stays.
  void SetEdit(kit::SEdit* edit);
  // Asks the broker for the traders matching key (once per key in a row).
  void Search(const std::wstring& key);
  // Chooses the result of row index (out of range: nobody, and nothing is broadcast).
  void Select(int index);
  // The chosen trader's id; 0 when nobody is chosen.
  int64_t GetSelectedUserId() const;
  void ClearSelection() { selected_ = -1; }
  const std::vector<Result>& Results() const { return results_; }
  // Shows the pop-up under the edit.
  void Place();

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  class ResultAdapter;
  void OnEditChanged();
  void CheckFocus();
  bool OnKey(unsigned vk);
  void Hide();

  XSearchInput* box_;
  kit::SEdit* edit_ = nullptr;
  std::vector<Result> results_;
  std::shared_ptr<ResultAdapter> adapter_;
  nbase::WeakFlagPtr flag_ = std::make_shared<nbase::WeakFlag>();
  std::wstring lastKey_;
  std::wstring newestKey_;  // the key of the newest search sent
  int selected_ = -1;
  bool choosing_ = false;  // the edit's text is being set to the chosen nickname
};

class XSearchInput : public kit::SHostWnd {
 public:
  XSearchInput();
  ~XSearchInput() override;

  int64_t GetSelectedUserId() const { return popup_.GetSelectedUserId(); }
  XSearchWizardDlg& Popup() { return popup_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInitDialog();

  XSearchWizardDlg popup_;
};
