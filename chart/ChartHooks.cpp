/*
 * Holds the one shared set of hooks, created empty on first use.
 */
#include "chart/ChartHooks.h"

namespace chart {

ChartHooks& ChartHooks::Get() {
  static ChartHooks hooks;
  return hooks;
}

}  // namespace chart
