// What the chart engine asks of the chart windows above it, as hooks those windows install at
// start-up: the head bar of each pane, the indicator parameter dialog of the chart menu and the
// interval statistics box. Without a hook the engine goes on without it: panes draw their own
// title band, the menu's parameter command does nothing, the statistics command only marks the
// range.
//
// User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Geometry.h"
#include "platform/gfx/Surface.h"
#include "platform/win/Types.h"

struct IndicatorSettingsModel;

namespace chart {

class CBlockChart;
class CChartEx;

// The bar along the top of one pane: the pane's indicator choice and its lines' values.
class IPaneHead {
 public:
  virtual ~IPaneHead() = default;
  // Height the pane leaves for the bar at its top.
  static constexpr int kHeight = 24;
  virtual void MoveTo(const gfx::CRect& rect) = 0;
  virtual void SetIndicatorName(const std::wstring& name) = 0;
  // One text per output line in line order, empty for a line without a value at the bar.
  virtual void UpdateLineLabels(const IndicatorSettingsModel& settings, const std::vector<std::wstring>& texts) = 0;
};

// The statistics box of a block's selected bar range.
class IStatBox {
 public:
  virtual ~IStatBox() = default;
  // Attaches to the block and shows the box near the screen point.
  virtual void SetBlock(CBlockChart* block, int x, int y) = 0;
  virtual void Refresh() = 0;
  virtual void Hide() = 0;
  virtual bool IsVisible() const = 0;
};

struct ChartHooks {
  static ChartHooks& Get();
  // A head bar for a pane whose block shows pane titles, as a child of the pane's host window.
  std::function<std::unique_ptr<IPaneHead>(CChartEx* pane, bool isMain, win::HWND host)> makeHead;
  // The parameter dialog for a pane, run modally (chart menu command 21).
  std::function<void(CChartEx* pane)> openIndicatorDialog;
  // The statistics box of a block, made on the block's first statistics command.
  std::function<std::unique_ptr<IStatBox>(CBlockChart* block)> makeStatBox;
  // A skin image by name ("k_tip_buy", ...), premultiplied; null or empty when the skin has none.
  std::function<const gfx::Surface*(const std::string& name)> image;
};

}  // namespace chart
