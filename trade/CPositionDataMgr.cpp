/*
 * Keeps the latest list of held positions in one shared map keyed by order id and answers lookups,
 * filters and symbol lists from it. Update replaces the whole content; the queries hand out shared
 * pointers to the stored records, not copies.
 */
#include "trade/CPositionDataMgr.h"

CPositionDataMgr& CPositionDataMgr::Instance() {
  static CPositionDataMgr instance;
  return instance;
}

void CPositionDataMgr::Update(const std::vector<PositionHoldModelV2>& list) {
  // Pointers handed out earlier keep their old record alive but see no later update.
  positions_.clear();
  int64_t placeholder = -1;
  for (const PositionHoldModelV2& record : list) {
    PositionHoldModelV2 copy = record;
    // Records with id 0 get -1, -2 and so on, so they do not overwrite each other; for a repeated
    // id the last record wins.
    if (copy.orderId == 0) copy.orderId = placeholder--;
    PositionPtr& stored = positions_[copy.orderId];
    if (!stored) stored = std::make_shared<PositionHoldModelV2>();
    *stored = std::move(copy);
  }
}

PositionPtr CPositionDataMgr::Find(int64_t orderId) const {
  auto it = positions_.find(orderId);
  return it == positions_.end() ? nullptr : it->second;
}

void CPositionDataMgr::GetPositions(const std::string& symbol, int direction, std::vector<PositionPtr>& out) const {
  for (const auto& [id, p] : positions_) {
    if (!symbol.empty() && p->productName != symbol && p->code != symbol) continue;
    if (MatchesDirection(p->type, direction)) out.push_back(p);
  }
}

void CPositionDataMgr::GetPositionsByCopyId(const std::string& symbol, int64_t copyId,
                                            std::vector<PositionPtr>& out) const {
  for (const auto& [id, p] : positions_) {
    // Unlike in GetPositions, an empty symbol is no wildcard here.
    if ((p->productName == symbol || p->code == symbol) && p->copyId == copyId) out.push_back(p);
  }
}

void CPositionDataMgr::GetSymbolNames(std::vector<std::string>& out) const {
  std::set<std::string> names;
  for (const auto& [id, p] : positions_) names.insert(p->productName);
  // Goes ahead of the sorted, distinct names; out is appended to, not cleared.
  out.push_back(kAllSymbolsTextId);
  out.insert(out.end(), names.begin(), names.end());
}

void CPositionDataMgr::GetSymbolCodes(std::vector<std::string>& out) const {
  std::set<std::string> codes;
  CollectCodes(codes);
  out.push_back(kAllSymbolsTextId);
  out.insert(out.end(), codes.begin(), codes.end());
}

void CPositionDataMgr::CollectCodes(std::set<std::string>& codes) const {
  for (const auto& [id, p] : positions_) codes.insert(p->code);
}

int CPositionDataMgr::CountBySymbol(const std::string& name) const {
  int n = 0;
  // Matches the product name only, not the code.
  for (const auto& [id, p] : positions_) n += p->productName == name ? 1 : 0;
  return n;
}
