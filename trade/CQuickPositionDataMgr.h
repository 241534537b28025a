// The quick-trade (fixed-amount up/down) positions, refilled whole every second by the main
// window from the quick hold list and repriced from live quotes every 250 ms. Repricing changes
// the shared records in place (a window holding one sees the new values on its next paint).
// A position whose point step is 0 keeps its last change; one whose level is missing or equals
// its opening price has no progress towards it (0, never near). User-interface thread only; no
// lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/ReplyModels.h"

using QuickPositionPtr = std::shared_ptr<PositionHoldModelQuick>;

class CQuickPositionDataMgr {
 public:
  static CQuickPositionDataMgr& Instance();

  void Update(const std::vector<PositionHoldModelQuick>& list);
  QuickPositionPtr Find(int64_t id) const;
  // Positions whose contractName or contract equals the symbol (empty: all), whose buyType is
  // the direction when it is 1 or 2, and whose demo flag (isTest != 0) equals `demo`.
  void GetPositions(bool demo, const std::string& symbol, int direction, std::vector<QuickPositionPtr>& out) const;
  void GetSymbolNames(std::vector<std::string>& out) const;
  void GetSymbolCodes(std::vector<std::string>& out) const;
  void CollectContracts(std::set<std::string>& contracts) const;
  int Count(bool demo) const;
  bool Empty() const { return positions_.empty(); }
  // The positions of an instrument whose contract or contractName is the code (as GetPositions).
  int CountBySymbol(const std::string& code, bool demo) const;
  std::set<int64_t> GetIds() const { return ids_; }
  // Removes the positions; the id set of the last Update stays.
  void Clear() { positions_.clear(); }
  // Point change and progress towards the level from the price the row shows: the ask for a down
  // position, the bid for an up one.
  void Reprice();

 private:
  std::set<int64_t> ids_;
  std::map<int64_t, QuickPositionPtr> positions_;
};
