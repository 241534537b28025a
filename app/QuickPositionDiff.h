// How one poll of the quick (fixed-amount) positions differs from the last: whether their quotes
// must be subscribed again, and whether one has gone (settled or closed), which asks for the
// settlement notices. Records compare by what the server sent, the live price fields aside (the
// pump reprices those four times a second), so an unchanged poll changes nothing.
// Stateless; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "base/ReplyModels.h"

using QuickPositionMap = std::map<int64_t, PositionHoldModelQuick>;

QuickPositionMap ToQuickPositionMap(const std::vector<PositionHoldModelQuick>& list);
bool QuickPositionsDiffer(const QuickPositionMap& before, const QuickPositionMap& after);
bool QuickPositionGone(const QuickPositionMap& before, const QuickPositionMap& after);
