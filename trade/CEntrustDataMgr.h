// The pending orders of the signed-in account, refilled whole by the main window from each
// pending-order hold-list reply. The store computes each order's stop-loss and take-profit
// price texts from its price and point distances (the server's own texts are not shown): "-"
// without a distance, empty when the order's symbol cannot be priced. Records are shared as in
// CPositionDataMgr. User-interface thread only; no lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/ReplyModels.h"

using EntrustPtr = std::shared_ptr<EntrustHoldModel>;

class CEntrustDataMgr {
 public:
  static CEntrustDataMgr& Instance();

  void Update(const std::vector<EntrustHoldModel>& list);
  EntrustPtr Find(int64_t orderId) const;
  // The same filter as CPositionDataMgr::GetPositions.
  void GetOrders(const std::string& symbol, int direction, std::vector<EntrustPtr>& out) const;
  void GetSymbolNames(std::vector<std::string>& out) const;
  void CollectSymbols(std::set<std::string>& names) const;
  int Count() const { return static_cast<int>(orders_.size()); }
  void Clear() { orders_.clear(); }

 private:
  std::map<int64_t, EntrustPtr> orders_;
};
