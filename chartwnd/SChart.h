// "chart": one pane of the chart engine as a layout control, bound by its host to a chart
// context. It draws the pane through a buffer of its own with the price axis strip on the
// right, a crosshair with a price tip while the context's tip is on, and fills an optional
// price window ("wnd_price") with the bar under the crosshair. Until SetContext it draws and
// does nothing at all, so an element nobody binds stays blank.
//
// Attributes (read when the pane is made): "ind" the indicator's name, "mainchart" the price
// pane flag (on unless "0" or "false").
//
// Coordinates: the pane lives in the control's own coordinates, (0, 0) at its top-left corner;
// the host keeps the context's plot rectangle in the same frame (the pane's plot rectangle,
// GetPane()->GetAxisRect()) and keeps the context alive for as long as the control is bound.
//
// User-interface thread only. The pane's calculations report to a message-only window of the
// control, which repaints it with the new result.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chart/ChartContext.h"
#include "platform/kit/SWindow.h"
#include "platform/win/Types.h"

class IGoods;

namespace chart {
class CChartEx;
}
namespace gfx {
class CDC;
}

class SChart : public kit::SWindow, private chart::IChartEventNotify {
 public:
  static constexpr const char* kClassName = "chart";
  const char* GetObjectClass() const override { return kClassName; }
  // Width of the price axis strip on the right.
  static constexpr int kAxisWidth = 75;

  SChart();
  ~SChart() override;

  // Binds the control once: a second call while a pane exists does nothing.
  void SetContext(chart::CChartContext* context);
  chart::CChartContext* GetContext() const { return context_; }
  // Another instrument: the pane drops its data and results. The same one again does nothing.
  void SetGoods(IGoods* goods);
  IGoods* GetGoods() const { return goods_; }
  // Fills "lb_bid", "lb_ask" and the price window "wnd_price" from the instrument and the bar
  // under the crosshair; the host calls it after the context's notifications.
  void UpdateInfo();
  // The pane's y of a price; 0 without a pane.
  int ValueToY(double price) const;
  chart::CChartEx* GetPane() const { return pane_.get(); }
  void Relayout();
  // The pane's line labels at a bar (one per output line, empty where a line has no value);
  // empty without a pane or for a negative index.
  void GetValuesAt(std::vector<std::wstring>& out, int index);
  const std::wstring& GetIndicatorName() const { return indicator_; }
  bool IsMainChart() const { return mainChart_; }

  void OnPaint(kit::IRenderTarget* rt) override;
  void OnLButtonDown(kit::CPoint pt, unsigned flags) override;
  void OnLButtonDblClk(kit::CPoint pt, unsigned flags) override;
  void OnMouseMove(kit::CPoint pt, unsigned flags) override;
  void OnMouseLeave() override;

 protected:
  kit::HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;
  void OnSize() override { Relayout(); }

 private:
  // IChartEventNotify: the pane has been told already; the control only repaints.
  void OnDataChanged() override { Invalidate(); }
  void OnUpdated() override { Invalidate(); }

  kit::CPoint ToLocal(kit::CPoint pt) const;
  void OnClick(kit::CPoint local);
  void TrackCross(kit::CPoint local);
  void Draw(kit::IRenderTarget* rt);
  void DrawCrosshair(gfx::CDC* dc);
  void OnCalcDone();

  std::unique_ptr<chart::CChartEx> pane_;
  IGoods* goods_ = nullptr;
  std::unique_ptr<kit::IRenderTarget> buffer_;
  chart::CChartContext* context_ = nullptr;
  std::wstring indicator_;
  bool mainChart_ = false;
  // Receives the pane's calculation notices (the control itself has no window handle).
  win::HWND notify_ = nullptr;
};
