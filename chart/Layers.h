// The layers a pane paints through: the background layer (axis, grid, head labels), the
// indicator layer (price bars and indicator results, or the compare overlay in the main pane
// of a comparing chart) and the top layer (crosshair). Owned by their pane; they keep raw
// pointers to pane and context, which outlive them. User-interface thread only.
#pragma once

#include <memory>

#include "platform/gfx/Canvas.h"

namespace chart {

class CChartContext;
class CChartEx;
class CCChartOverlay;

class CLayer {
 public:
  CLayer(CChartContext* context, CChartEx* pane) : context_(context), pane_(pane) {}
  virtual ~CLayer() = default;
  virtual void Draw(gfx::CDC*) {}
  virtual void Refresh() {}
  virtual void SetRect(const gfx::CRect& rect) { rect_ = rect; }
  const gfx::CRect& GetRect() const { return rect_; }

 protected:
  CChartContext* context_;
  CChartEx* pane_;
  gfx::CRect rect_;
};

class CLayerBackground : public CLayer {
 public:
  using CLayer::CLayer;
  void Draw(gfx::CDC* dc) override;
};

class CLayerIndicator : public CLayer {
 public:
  CLayerIndicator(CChartContext* context, CChartEx* pane);
  ~CLayerIndicator() override;
  void Draw(gfx::CDC* dc) override;
  void Refresh() override;
  void SetRect(const gfx::CRect& rect) override;
  CCChartOverlay* GetOverlay() const { return overlay_.get(); }

 private:
  std::shared_ptr<CCChartOverlay> overlay_;
};

class CLayerTop : public CLayer {
 public:
  using CLayer::CLayer;
  void Draw(gfx::CDC* dc) override;
};

}  // namespace chart
