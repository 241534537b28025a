// What the two history panes (closed positions, finished pending orders) share: the paged
// records (THistoryRecords), the list adapter over them, the load-more button over the row that
// stands for the pages not loaded, the symbol and direction filters, the newer-records request,
// the per-user column layout and the choice of a row's instrument.
//
// Threads: user-interface thread only. Replies come through the API client's queue, hold the
// pane's weak guard and the generation of the filters they were asked for: a reply for older
// filters, or for a pane already gone, is dropped.
// Ownership: the native-window host (or the test) owns the pane; the pane owns its adapter.
// Messages answered: WM_INITDIALOG, 3100 (signed in: reset, page 1, the user's layout), 3112
// (signed out: the list empties), its header-changed message, WM_KEYDOWN, WM_SHOWWINDOW.
// Posted to the main window: 3027 (wParam instrument id, lParam 0; also broadcast), 3137.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"
#include "trade/HistoryRecords.h"

class XResponse;
namespace kit {
class SComboBox;
class SItemPanel;
class SMCListView;
}  // namespace kit

template <class Record>
class THistoryPane : public kit::SHostWnd {
 public:
  struct Config {
    std::string layout;
    std::string listName;
    std::string path;             // the history path
    std::string headerKey;        // per-user settings key of the column layout
    win::UINT headerMessage = 0;  // broadcast after the layout was stored
    int billPage = 0;             // 3137's page of the pop-up button
    const char* swapEvent = "";   // usage event of a moved column
    const char* arrowEvent = "";  // usage event of the up and down keys
    std::vector<std::string> columns;
  };

  explicit THistoryPane(Config config);
  ~THistoryPane() override;

  // Creates the pane as a child of parent and builds it (WM_INITDIALOG); null on failure.
  win::HWND CreatePane(win::HWND parent);
  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnLanguageChanged() override;

  const THistoryRecords<Record>& Records() const { return records_; }
  std::string FilterCode() const { return code_; }
  int FilterDirection() const { return listType_; }
  // Asks the records newer than the newest shown (the pushed-notice and timer refresh).
  void RequestNewer();

 protected:
  // The pane's own parts.
  virtual void FillRow(const Record& record, kit::SItemPanel* panel) = 0;
  virtual void AddPageParams(Json::Value& params) const = 0;
  virtual Json::Value NewerParams(const Record& newest) const = 0;
  // The records of a reply's data; false when it cannot be read.
  virtual bool ReadRecords(const std::string& dataText, std::vector<Record>* out) const = 0;
  // What a chosen row's instrument is looked up by.
  virtual std::string InstrumentCode(const Record& record) const = 0;
  virtual void OnInitFilters() {}
  virtual void OnShown(bool shown);
  virtual void OnSignedIn();
  void OnSignedOut();

  // Empties the list for new filters and asks page 1.
  void Restart(bool scrollTop);
  // Asks every page loaded so far again and merges what comes, keeping the pager: a record
  // that joined the loaded part of the list anywhere shows.
  void RefreshLoadedPages();
  void RequestPage(uint32_t page);
  // "code", "pageSize" and "listType" of every request of the pane.
  Json::Value FilterParams() const;
  void FillFilters();
  // Handlers of a filter combo ignore the events of its refill.
  bool filling_ = false;
  kit::SComboBox* symbolCombo_ = nullptr;
  kit::SComboBox* directionCombo_ = nullptr;
  std::vector<std::string> symbolCodes_;  // the trade code behind each symbol entry after the first
  std::string code_;
  int listType_ = 0;
  THistoryRecords<Record> records_;
  kit::SMCListView* list_ = nullptr;
  nbase::WeakFlagPtr flag_ = std::make_shared<nbase::WeakFlag>();

 private:
  class Adapter;
  void OnInit();
  void OnPageReply(uint64_t generation, uint32_t page, const XResponse& reply);
  void OnNewerReply(uint64_t generation, const XResponse& reply);
  void OnLoadMore();
  void PlaceLoadMore();
  void OnSymbolChanged();
  void OnDirectionChanged();
  void OnSelChanged(int row);
  void OnHeaderSwap();
  void LoadHeader();
  kit::SWindow* LoadMoreButton() const;

  Config config_;
  std::shared_ptr<Adapter> adapter_;
};
