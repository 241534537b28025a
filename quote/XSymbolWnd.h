// The symbol pane: the user's favourites and all symbols on two pages, the second filtered by
// exchange-group tabs, with the quick-entry strip above. Picking a row selects that instrument
// everywhere (3027 posted to the main window with lParam 0 and broadcast with lParam 1); a row's
// context menu opens, moves, stars, unstars and shows positions or alerts of its instrument.
// The pane keeps the quote channel subscribed to exactly the symbols of the rows on screen and
// repaints those rows after each quote pump.
//
// Threads: user-interface thread only. Replies and the quote callback hold the pane's weak
// guard (renewed on every WM_INITDIALOG) and are dropped once it is gone.
// Ownership: the native-window host (or CreatePane's caller) owns the object and destroys the
// window before deleting it; the pane owns its two list adapters.
// Messages answered: WM_INITDIALOG, WM_SIZE, WM_KEYDOWN, WM_SHOWWINDOW, 3100 (signed in),
// 3112 (signed out), 3109 (groups reloaded), 3030 (favourites changed), 3035 (positions
// changed), 3027 (select instrument), 3150 (check-in state stored), 4076 (re-place pop-ups).
// Posted to the main window: 3027, 4070, 3132, 3030, 3142.
#pragma once

#include <memory>
#include <set>
#include <string>

#include <json/value.h>

#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"

class CGoodsManagerNew;
class CGoodsZXGManager;
class CUserDataMgr;
class IGoods;
class SymbolDataAdapter;
class XHttpClient;
class XNetClient;

namespace kit {
class SListViewBase;
class STabCtrl;
}  // namespace kit

// What a pane works with; null members take the program's own.
struct SymbolPaneContext {
  CGoodsManagerNew* catalog = nullptr;
  CGoodsZXGManager* favorites = nullptr;
  XHttpClient* http = nullptr;
  XNetClient* quotes = nullptr;
  CUserDataMgr* users = nullptr;
};

class XSymbolWnd : public kit::SHostWnd {
 public:
  explicit XSymbolWnd(const SymbolPaneContext& context = {});
  ~XSymbolWnd() override;

  // Creates the pane as a child of parent and builds it (WM_INITDIALOG); null on failure.
  win::HWND CreatePane(win::HWND parent);

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnLanguageChanged() override;
  void OnThemeChanged() override;

  // ---- for the shell and the tests ---------------------------------------------------------
  void ShowFavoritesPage();
  void ShowAllSymbolsPage();
  // The symbols handed to the quote channel last.
  const std::set<std::string>& GetSubscribedCodes() const { return subscribed_; }
  SymbolDataAdapter& GetAllSymbolsAdapter() { return *allAdapter_; }
  SymbolDataAdapter& GetFavoritesAdapter() { return *favAdapter_; }
  IGoods* GetCurrentGoods() const { return current_; }
  const Json::Value& GetQuickEntryButtons() const { return buttons_; }

 private:
  void OnInitDialog();
  void BuildGroupTabs();
  void OnGroupCommand(int id);
  // Lists the instruments of the group tab; false (list kept) for a tab beyond the groups.
  bool FillGroup(int id);
  // A catalogue that came or changed after the pane was built.
  void OnCatalogReloaded();
  void OnSelectSymbol(int32_t id);
  void ReportSelection(int32_t id);
  bool OnContextMenu(kit::SListViewBase* list, kit::EventArgs* e, bool onFavorites);
  void RequestFavorites();
  void OnFavoritesChanged();
  void OnLoginChanged();
  void OnLoggedOut();
  void OnKeyDown(unsigned key, win::LPARAM lp);
  void PlaceAddSymbolRow();
  void OnAddSymbolClick();
  void SubscribeVisibleCodes();
  void RefreshShownPage();
  void FillAllSymbols(int64_t type);
  void FillFavorites();
  void SubscribeList(kit::SListViewBase* list, SymbolDataAdapter* adapter, bool onFavorites);

  // Quick-entry strip.
  void RequestQuickEntryButtons();
  void UpdateQuickEntryButtons();
  void UpdateQuickEntryBadges();
  void OnQuickEntryCommand(int index);
  void ShowQuickEntryGuide(kit::SWindow* guide, int placement, const wchar_t* content, const char* clickedKey,
                           const char* shownEvent, const char* nextEvent);
  void OnQuickToggle();
  void OnRepositionPopups();
  void OnShowWindow(bool shown);

  CGoodsManagerNew& catalog_;
  CGoodsZXGManager& favorites_;
  XHttpClient& http_;
  XNetClient& quotes_;
  CUserDataMgr& users_;

  nbase::WeakFlagPtr flag_ = std::make_shared<nbase::WeakFlag>();
  std::shared_ptr<SymbolDataAdapter> allAdapter_;
  std::shared_ptr<SymbolDataAdapter> favAdapter_;
  kit::SListViewBase* favList_ = nullptr;
  kit::SListViewBase* allList_ = nullptr;
  kit::SWindow* addSymbolRow_ = nullptr;
  std::set<std::string> subscribed_;
  IGoods* current_ = nullptr;
  int groupTab_ = 0;  // the group tab chosen last; 0 before any
  Json::Value buttons_;
  Json::Value checkIn_;
};
