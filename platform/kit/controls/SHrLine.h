#pragma once
// "hr": a horizontal (or "vertical") line across the element, "lineStyle" solid, dash, dot,
// dashdot or dashdotdot, "lineSize" px, colour "colorLine".

#include "platform/kit/SWindow.h"

namespace kit {

class SHrLine : public SWindow {
 public:
  static constexpr const char* kClassName = "hr";
  const char* GetObjectClass() const override { return kClassName; }
  void OnPaint(IRenderTarget* rt) override;
  PenStyle GetLineStyle() const { return m_style; }

 protected:
  HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;

 private:
  PenStyle m_style = PS_SOLID;
  int m_size = 1;
  bool m_vertical = false;
  COLORREF m_color = RGBA(220, 220, 220);
};

}  // namespace kit
