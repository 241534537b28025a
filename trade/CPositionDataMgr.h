// The open positions of the signed-in account, refilled whole by the main window from each
// positions hold-list reply and read by the lists, edit dialogs, chart markers and copy trading.
// Records are shared: a window may keep a record it shows; an Update puts the new content into
// new records, so a kept pointer never changes under its holder. Lists come out in ascending
// orderId order (the negative keys given to positions without an orderId first).
// User-interface thread only; no lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/ReplyModels.h"

using PositionPtr = std::shared_ptr<PositionHoldModelV2>;

// The text id of the "all symbols" entry that heads every symbol filter list.
inline constexpr char kAllSymbolsTextId[] = "3_37";

class CPositionDataMgr {
 public:
  static CPositionDataMgr& Instance();

  // Replaces the content; a position without an orderId gets the key -1, -2, ... in list order,
  // and a key sent twice keeps its last record.
  void Update(const std::vector<PositionHoldModelV2>& list);
  PositionPtr Find(int64_t orderId) const;
  // Positions whose productName or code equals the symbol (empty: all); direction 1 or 2 keeps
  // that type only, any other value both.
  void GetPositions(const std::string& symbol, int direction, std::vector<PositionPtr>& out) const;
  void GetPositionsByCopyId(const std::string& symbol, int64_t copyId, std::vector<PositionPtr>& out) const;
  // "3_37", then the distinct product names (codes) in ascending byte order.
  void GetSymbolNames(std::vector<std::string>& out) const;
  void GetSymbolCodes(std::vector<std::string>& out) const;
  void CollectCodes(std::set<std::string>& codes) const;
  int Count() const { return static_cast<int>(positions_.size()); }
  int CountBySymbol(const std::string& name) const;
  void Clear() { positions_.clear(); }

 private:
  std::map<int64_t, PositionPtr> positions_;
};

// Shared by the stores: the direction filter of the lists ("1" sell, "2" buy, else both).
inline bool MatchesDirection(const std::string& type, int direction) {
  if (direction == 1) return type == "1";
  if (direction == 2) return type == "2";
  return true;
}
