// The trading reference data the main window stores after sign-in: the trade symbols (point
// size, profit conversion, closed periods), the symbol groups of the start-up reply and the
// quick-trade products. Lists are replaced whole by their writers and handed out as copies,
// so a caller's copy never changes under it. User-interface thread only; no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ReplyModels.h"
#include "base/UserDataModels.h"

// One group of the start-up symbol list; the symbol pane reads it, this store only keeps it.
struct SymbolGroup {
  int32_t id = 0;
  std::string name;
  std::vector<std::string> members;
};

class CTradeCatalogMgr {
 public:
  static CTradeCatalogMgr& Instance();

  void SetTradeSymbols(std::vector<TradeSymbol> symbols) { symbols_ = std::move(symbols); }
  std::vector<TradeSymbol> GetTradeSymbols() const { return symbols_; }
  // The first symbol whose code equals the text exactly; an empty record when none does.
  TradeSymbol FindTradeSymbol(const std::string& code) const;

  void SetSymbolGroups(std::vector<SymbolGroup> groups) { groups_ = std::move(groups); }
  std::vector<SymbolGroup> GetSymbolGroups() const { return groups_; }

  void SetQuickProducts(std::vector<QuickProduct> products) { quickProducts_ = std::move(products); }
  std::vector<QuickProduct> GetQuickProducts() const { return quickProducts_; }

 private:
  std::vector<TradeSymbol> symbols_;
  std::vector<SymbolGroup> groups_;
  std::vector<QuickProduct> quickProducts_;
};

// Reads the "data" array of "/api/quotation/trade/symbols": the server's close times are in
// milliseconds and are kept as whole seconds. False (and `out` untouched) on a bad record.
bool ReadTradeSymbols(const std::string& dataText, std::vector<TradeSymbol>* out);

// The reminder's point choices: pointListStr split at ",", empty parts dropped.
std::vector<std::u16string> GetReminderPointList(const ReminderSetting& setting);
