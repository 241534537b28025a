// The closed quick trades of one account kind ("LAYOUT:XML_QUICK_TRADE_HISTORY"), newest first:
// pages of 20 from "/api/option/history/list", older pages through the load-more button that
// floats over the row under the last record, newer records when the window shows again or quick
// positions have closed, a symbol filter over the quick-trade products, and a column layout
// kept per user. Choosing a row opens its instrument.
//
// Paging moves on only with a reply: the page asked is sent, and the page numbers are the ones
// the reply carries, so a failed page is asked again by the same button. Every request carries
// the generation of the filters it was made for; a reply for older filters is dropped.
//
// Threads: user-interface thread only; replies hold the window's weak flag. Ownership: the
// native-window host creates it for a "realwnd" (in the quick-trade page, and in the pop-up
// history under a name ending with "xpop", where it has no pop-out button), registers it for
// broadcasts and deletes it; it owns its combo adapter. Messages answered: WM_INITDIALOG,
// WM_SHOWWINDOW, WM_KEYDOWN, WM_SIZE, 3100, 3112, 3161, 3184, 4125. Posted: 3155 (wParam 102) to
// the parent; 3027 (wParam instrument id, lParam 0) to the main window, also broadcast; 3122 to
// itself after a resize (the load-more button is placed again).
#pragma once

#include <set>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/ReplyModels.h"
#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"

class SimpleDataAdapter;
class XResponse;
namespace kit {
class SComboBox;
class SMCListView;
}  // namespace kit

class XQuickTradeHistory : public kit::SHostWnd {
 public:
  static constexpr int kPageSize = 20;

  XQuickTradeHistory();
  ~XQuickTradeHistory() override;

  // The records shown, newest first; a row past them stands for the pages not loaded.
  const std::vector<int64_t>& RecordIds() const { return ids_; }
  const QuickHistoryModel* Record(int row) const;
  const PagerManager& Pager() const { return pager_; }
  std::string ContractFilter() const { return contract_; }
  bool IsDemo() const { return demo_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnLanguageChanged() override;

 private:
  class Adapter;

  void OnInit();
  void Reset(bool scrollTop);
  void RequestPage(uint32_t page);
  void RequestNewer();
  void OnReply(uint64_t generation, uint32_t page, const XResponse& reply);
  void PlaceLoadMore();
  void OnLoadMore();
  void FillSymbolList();
  void OnSymbolChanged();
  void SaveHeader();
  void LoadHeader();
  void OnListSelChanged(int row);
  bool HasMore() const { return pager_.currentPage < pager_.totalPage; }

  std::vector<int64_t> ids_;
  std::map<int64_t, QuickHistoryModel> records_;
  PagerManager pager_;
  std::string contract_;
  bool demo_ = true;
  uint64_t generation_ = 0;
  uint32_t failedPage_ = 0;  // a page whose request failed: the button asks it again
  std::set<uint32_t> pagesAsked_;  // pages on their way, asked once each
  kit::SMCListView* list_ = nullptr;
  kit::SComboBox* symbolCombo_ = nullptr;
  std::shared_ptr<SimpleDataAdapter> symbolChoices_;
  std::shared_ptr<Adapter> adapter_;
  nbase::WeakFlagPtr weakFlag_ = std::make_shared<nbase::WeakFlag>();
};
