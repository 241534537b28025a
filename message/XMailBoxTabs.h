// The mailbox's five category lists, one per page of its tab control: market notices
// ("Mail_MarketWnd"), trade messages ("Mail_TradeWnd"), announcements ("Mail_NoticeWnd"), mail
// ("Mail_MailWnd") and system messages ("Mail_MsgWnd"). Each asks the server for its category
// 20 items a page, keeps every item it received by id, shows them newest (highest id) first and
// asks for the next page when the trader scrolls to the end of the list. Mail and announcements
// show the selected item's page beside the list; a system message of type 5 opens the wallet and
// one of type 9 the quick-trade pane (3142 to the main window); the trade tab signs its profit or
// loss; the market tab makes each row as tall as its text.
//
// XMailBoxTab holds what the family shares (paging, the item store, the list's rows, reloads on
// sign-in and language change); each member says where its items come from and how a row looks.
// Mail and announcements ask for the chosen item's page again in a new theme.
// A refresh while a page is on its way starts again at page 1 (the old reply is dropped); a later
// page that fails is asked again by the next scroll, and an empty one ends the paging until the
// next refresh.
//
// User-interface thread only. The native-window host makes a tab when its page is first shown
// (CreateMailBoxTab), registers it for broadcasts and sends it WM_INITDIALOG; the tab lives as
// long as the mailbox that hosts it.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ctrls/XWndEx.h"
#include "net/WeakFlag.h"

class XResponse;
namespace kit {
class SListViewBase;
class SItemPanel;
}

class XMailBoxTab : public XWndEx {
 public:
  ~XMailBoxTab() override;

  // Drops every item and asks for page 1 again.
  void Refresh();
  // False when a page is already on its way.
  bool RequestPage(int page, int pageSize);
  // The list's end was reached by a scroll.
  void OnLoadMore();

  // The ids shown, row by row, and the page asked for last.
  const std::vector<uint64_t>& Rows() const { return order_; }
  const Json::Value* ItemAt(int row) const;
  int CurrentPage() const { return page_; }
  bool InFlight() const { return inFlight_; }
  const std::string& Path() const { return path_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnLanguageChanged() override;

 protected:
  XMailBoxTab(std::string layout, std::string listName, std::string path);

  kit::SListViewBase* List() const { return list_; }
  // The member's own set-up once the list is bound (events, row heights).
  virtual void OnListBound() {}
  // Fills one row's controls from its item.
  virtual void FillRow(const Json::Value& item, kit::SWindow* row) = 0;
  // After a reply was merged and the list told: any is true when the store holds items.
  virtual void OnItemsShown(bool any) { (void)any; }
  // Before the list is told that its rows changed (row heights).
  virtual void BeforeRowsChanged() {}
  // Forgets what was measured.
  virtual void ClearMeasures() {}

 private:
  class RowAdapter;
  void OnInitDialog();
  void OnPageReply(int page, const XResponse& reply);
  void RowsChanged();
  void OnListScroll();

  std::string listName_;
  std::string path_;
  std::map<uint64_t, Json::Value, std::greater<>> items_;  // by id, highest first
  std::vector<uint64_t> order_;
  int page_ = 1;
  bool inFlight_ = false;
  bool atEnd_ = false;  // a later page came back empty
  nbase::WeakFlagPtr weak_;
  kit::SListViewBase* list_ = nullptr;
  std::shared_ptr<RowAdapter> rows_;
};

// The tab of a window class ("Mail_MailWnd", ...), or null for another class.
XMailBoxTab* CreateMailBoxTab(const std::string& wndClass);
// The window classes CreateMailBoxTab knows.
const std::vector<std::string>& MailBoxTabClasses();

// "profitLoss" of a trade message as the trade tab shows it: "---" for no text, nothing for
// "0", "-$12.5" for a loss and "+$12.5" for a gain.
std::wstring MailProfitText(const Json::Value& item);
