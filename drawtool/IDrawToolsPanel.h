// What the drawing tools ask of the chart they draw on: coordinates, prices and window facts.
// A K-line block implements it; the tools never see the chart's own classes.
#pragma once

#include "platform/gfx/Geometry.h"
#include "platform/win/Types.h"

class IDrawToolsPanel {
 public:
  virtual ~IDrawToolsPanel() = default;
  virtual int XToIndex(int x) = 0;
  virtual int IndexToX(int index) = 0;
  virtual double YToValue(int y) = 0;
  virtual int ValueToY(double value) = 0;
  virtual int XToTime(int x) = 0;
  virtual int TimeToX(int time) = 0;
  virtual double GetOpen(int index) = 0;
  virtual double GetHigh(int index) = 0;
  virtual double GetLow(int index) = 0;
  virtual double GetClose(int index) = 0;
  virtual double GetVolume(int index) = 0;
  virtual win::HWND GetHwnd() = 0;
  virtual gfx::CRect GetPlotRect() = 0;
  virtual double GetBarWidth() = 0;
  virtual int GetGoodsId() = 0;
  virtual bool IsRangeValid(int first, int last) = 0;
  virtual int GetPeriod() = 0;
  virtual void Invalidate() = 0;
  virtual void ConfineCursor(bool confine) = 0;
};
