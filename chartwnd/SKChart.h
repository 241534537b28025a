// "kchart": a self-contained compact candlestick chart of "BTCUSD" day bars that does not use the
// chart engine: its own bars (from the K-line cache, extended by live quotes), price range, grid
// and time labels. The grid and candles are rendered on a worker into a buffer of their own; the
// paint copies the buffer and draws the labels and the crosshair on top. A finished render is
// announced to the host window with WM_KCHART_REDRAW (wParam the control), which the main chart
// window answers by repainting the control.
//
// User-interface thread, except the render: it works on a snapshot of the bars, labels and scale
// and on a buffer shared with the control, never on the control itself, so a render that is still
// running when the control goes finds nothing to touch; its result is then dropped.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/WeakFlag.h"
#include "platform/kit/SWindow.h"
#include "quote/KData.h"

class IGoods;

namespace kchart {

// The grid of a price range over a plot height: the minor step, the major step and the number of
// minor steps per major one; false (nothing set) when the height or range cannot carry one.
struct Grid {
  double minor = 0;
  double major = 0;
  int multiplier = 1;
};
// Widens a range below 2e-8 by 1e-8 on each side first.
bool ComputeGrid(int height, double& minY, double& maxY, Grid* grid);
// "%.5f" .. "%.0f" by the major step.
const char* PriceFormat(double majorStep);
// Empty bar slots at the right for a number of bars (shown count and bars kept equal).
int RightPadding(int shown, int bars);

struct TimeLabel {
  int x = 0;
  int64_t time = 0;
  int style = 2;  // 2 dotted, 3 dash-dot
  std::wstring text;
};

}  // namespace kchart

class SKChart : public kit::SWindow {
 public:
  static constexpr const char* kClassName = "kchart";
  const char* GetObjectClass() const override { return kClassName; }
  SKChart();
  ~SKChart() override;

  // Loads the cached bars, asks for fresh ones and subscribes to the quotes (on every showing).
  void Init();
  void LoadAndScale();
  void OnQuote();
  const std::vector<KData>& GetBars() const { return bars_; }
  double GetMinY() const { return minY_; }
  double GetMaxY() const { return maxY_; }
  const kchart::Grid& GetGrid() const { return grid_; }
  const std::vector<kchart::TimeLabel>& GetLabels() const { return labels_; }
  bool IsCrosshairOn() const { return crosshair_; }
  // Renders finished since creation (tests wait for them).
  int RenderCount() const;

  kit::CRect GetPlotRect() const;
  int ValueToY(double v) const;
  double YToValue(int y) const;
  int IndexToX(int i) const;
  int XToIndex(int x) const;

  void OnPaint(kit::IRenderTarget* rt) override;
  void OnLButtonDown(kit::CPoint pt, unsigned flags) override;
  void OnLButtonDblClk(kit::CPoint pt, unsigned flags) override { OnLButtonDown(pt, flags); }
  void OnMouseMove(kit::CPoint pt, unsigned flags) override;
  void OnMouseLeave() override {}
  void OnVisibilityChanged() override;
  // The buffer holds the old theme's colours: rendered again.
  void OnColorizeOrThemeChanged() override;

 protected:
  kit::HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;
  void OnSize() override;

 private:
  struct Shared;
  void BuildTimeLabels();
  void RenderAsync();

  double minY_ = 0.0, maxY_ = 1.0;
  kchart::Grid grid_;
  int shown_ = 0, minX_ = 0, maxX_ = 0;
  int period_ = 8;
  std::string code_ = "BTCUSD";
  std::vector<KData> bars_;
  std::vector<kchart::TimeLabel> labels_;
  kit::CPoint mouse_{0, 0};
  bool crosshair_ = false;
  bool wasShown_ = false;
  IGoods* goods_ = nullptr;
  nbase::WeakFlagPtr flag_ = std::make_shared<nbase::WeakFlag>();
  std::shared_ptr<Shared> shared_;
};
