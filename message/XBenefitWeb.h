// The welfare centre pane: the welfare pages (CUserDataMgr::GetWelfareTitleList, "title" and
// "jumpLink") as tabs of the in-app browser, and today's daily gift offered over the first page.
// While the pane is shown on its first tab it asks once for the gift
// ("/api/welfare/select/every/day/gift", only when the server lists exactly three pages); a gift
// with rewards is shown in the daily reward pop-up centred over the pane 600 ms later, and once it
// has been received (or there is nothing today) the first page is told to hide its gift card
// (script "hideLog();"), and again each time that page comes anew (a reload for a theme or a
// language, the refresh button), which shows the card again. Sign-out (WM_LOGGED_OUT) drops the
// tabs and the gift.
//
// User-interface thread only; the native-window host creates it for a realwnd of class
// "XBenefitWeb" and deletes it with its window; it owns the pop-up.
#pragma once

#include <json/value.h>

#include <memory>

#include "net/WeakFlag.h"
#include "web/XWebBrowser.h"

class XWebGiftDlg;

class XBenefitWeb : public XWebBrowser {
 public:
  XBenefitWeb();
  ~XBenefitWeb() override;

  // Fills the tab strip once from the welfare page list, then checks for the gift.
  void LoadTabs();
  void CheckDailyGift();

  XWebGiftDlg* GiftDlg() const { return gift_dlg_.get(); }
  const Json::Value& Gift() const { return gift_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnLanguageChanged() override;

  static win::HWND CreateIn(kit::SRealWnd* wnd);

 protected:
  void OnTabChanged(int position) override;
  void OnPageReady(int tabId) override;

 private:
  bool FirstTabSelected() const;
  bool GiftChecked() const;
  void OnGiftReply(const Json::Value& data, bool ok);
  void ShowGift();
  void HideGift();
  // Runs "hideLog();" in the tab's page when it is the first welfare page and the gift is dealt with.
  void HideGiftCard(int tabId);

  nbase::WeakFlagPtr weak_;
  Json::Value gift_;
  bool may_request_ = true;
  bool gift_enabled_ = false;
  bool pane_shown_ = false;
  std::unique_ptr<XWebGiftDlg> gift_dlg_;
};
