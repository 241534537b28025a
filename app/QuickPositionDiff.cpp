#include "app/QuickPositionDiff.h"

#include <tuple>

namespace {

auto Sent(const PositionHoldModelQuick& p) {
  return std::tie(p.id, p.orderNum, p.contract, p.contractName, p.amount, p.fee, p.buyType, p.stopLossAmount,
                  p.stopProfitAmount, p.createPrice, p.stopLossPrice, p.stopProfitPrice, p.createTime, p.aboutClose,
                  p.isTest);
}

}  // namespace

QuickPositionMap ToQuickPositionMap(const std::vector<PositionHoldModelQuick>& list) {
  QuickPositionMap map;
  for (const PositionHoldModelQuick& p : list) map[p.id] = p;
  return map;
}

bool QuickPositionsDiffer(const QuickPositionMap& before, const QuickPositionMap& after) {
  if (before.size() != after.size()) return true;
  for (auto a = before.begin(), b = after.begin(); a != before.end(); ++a, ++b)
    if (a->first != b->first || Sent(a->second) != Sent(b->second)) return true;
  return false;
}

bool QuickPositionGone(const QuickPositionMap& before, const QuickPositionMap& after) {
  for (const auto& [id, p] : before)
    if (!after.count(id)) return true;
  return false;
}
