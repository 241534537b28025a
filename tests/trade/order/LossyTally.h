// What a session of orders over a lossy path was told, against what the broker made of each call:
// shared by the market and the quick-order sessions, so that both count alike.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "trade/COrderSender.h"

namespace apitest {

struct LossyTally {
  int orders = 0, faulted = 0, executed = 0, lostReplies = 0;
  int notCarriedOut = 0, inDoubt = 0;  // told so, rightly
  int wrong = 0, untold = 0, doubled = 0;
  std::vector<uint64_t> timeToTell;  // of the orders whose reply was lost, reads unharmed
  uint64_t slowestAfterReadFault = 0;

  // One order: truth is the holding the broker opened for its call (0: refused; none: the call
  // never reached it); done and late as the sender told them; calls: how often it was sent.
  void Count(const std::optional<int64_t>& truth, const OrderResult& done, const std::optional<OrderResult>& late,
             int calls, bool replyLost) {
    ++orders;
    const OrderResult& last = late ? *late : done;
    const int64_t opened = truth.value_or(0);
    if (calls > 1) ++doubled;
    if (replyLost) ++lostReplies;
    if (opened != 0) ++executed;
    bool isWrong = false;
    switch (done.end) {
      case OrderEnd::kRefused: isWrong = truth != std::optional<int64_t>(0); break;
      case OrderEnd::kNotSent: isWrong = truth.has_value(); break;
      default: break;
    }
    const bool mayBe = std::find(last.mayBeIds.begin(), last.mayBeIds.end(), opened) != last.mayBeIds.end();
    switch (last.end) {
      case OrderEnd::kPlaced:
      case OrderEnd::kFoundPlaced: isWrong = isWrong || last.orderId != opened; break;
      case OrderEnd::kNotCarriedOut:
        isWrong = isWrong || opened != 0;
        if (!isWrong) ++notCarriedOut;
        break;
      case OrderEnd::kInDoubt:
      case OrderEnd::kCarriedOutLate:
        isWrong = isWrong || (opened != 0 && !mayBe);
        if (!isWrong) ++inDoubt;
        break;
      default: break;
    }
    if (isWrong) ++wrong;
    const bool toldItsHolding =
        last.Executed() || ((last.end == OrderEnd::kInDoubt || last.end == OrderEnd::kCarriedOutLate) && mayBe);
    if (opened != 0 && !toldItsHolding) ++untold;
  }

  void Timed(uint64_t ms, bool readHarmed) {
    if (readHarmed)
      slowestAfterReadFault = std::max(slowestAfterReadFault, ms);
    else
      timeToTell.push_back(ms);
  }

  std::string Describe() const {
    std::vector<uint64_t> times = timeToTell;
    std::sort(times.begin(), times.end());
    const uint64_t median = times.empty() ? 0 : times[times.size() / 2];
    const uint64_t slowest = times.empty() ? 0 : times.back();
    return std::to_string(orders) + " orders, " + std::to_string(faulted) + " met a fault, " +
           std::to_string(executed) + " executed, " + std::to_string(lostReplies) + " replies lost; " +
           std::to_string(notCarriedOut) + " told not carried out, " + std::to_string(inDoubt) +
           " told in doubt among alike orders; " + std::to_string(wrong) + " wrong, " + std::to_string(untold) +
           " untold, " + std::to_string(doubled) + " doubled; time to tell median " + std::to_string(median) +
           " ms, slowest " + std::to_string(slowest) + " ms (" + std::to_string(times.size()) +
           " told after a lost reply), slowest after a read fault " + std::to_string(slowestAfterReadFault) + " ms";
  }
};

}  // namespace apitest
