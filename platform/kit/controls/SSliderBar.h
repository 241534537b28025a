#pragma once
// "sliderbar": a horizontal slider over a range of doubles ("min", "max", "value"). Clicking or
// dragging moves the thumb and fires EVT_SLIDER_POS (17000), as does the wheel (a hundredth of
// the range per notch); SetValue from code does not.

#include "platform/kit/SWindow.h"

namespace kit {

class SSliderBar : public SWindow {
 public:
  static constexpr const char* kClassName = "sliderbar";
  const char* GetObjectClass() const override { return kClassName; }
  void SetRange(double min, double max);
  double GetMin() const { return m_min; }
  double GetMax() const { return m_max; }
  void SetValue(double v);
  double GetValue() const { return m_value; }

  void OnPaint(IRenderTarget* rt) override;
  void OnLButtonDown(CPoint pt, unsigned flags) override;
  void OnMouseMove(CPoint pt, unsigned flags) override;
  void OnLButtonUp(CPoint pt, unsigned flags) override;
  bool OnMouseWheel(int delta, CPoint pt) override;

 protected:
  HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;

 private:
  void MoveTo(CPoint pt);
  double m_min = 0, m_max = 100, m_value = 0;
  bool m_drag = false;
  static constexpr int kThumb = 12;
};

}  // namespace kit
