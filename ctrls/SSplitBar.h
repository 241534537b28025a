#pragma once
// "splitbar": a horizontal bar between two panes stacked one above the other ("prev_window" above,
// "next_window" below, both looked up among the bar's parent's descendants). Dragging it with the
// left button alone moves height from one pane to the other by rewriting their "height" to fixed
// pixels; each pane must stay taller than its minimum ("min_prev_width", "min_next_width", 128 by
// default; the names say width but they limit heights). A refused step is not carried over: moving
// back shifts height again at once. UI thread only.

#include <string>

#include "platform/kit/SWindow.h"

class SSplitBar : public kit::SWindow {
 public:
  static constexpr const char* kClassName = "splitbar";
  const char* GetObjectClass() const override { return kClassName; }

  void OnLButtonDown(kit::CPoint pt, unsigned flags) override;
  void OnLButtonUp(kit::CPoint pt, unsigned flags) override;
  void OnMouseMove(kit::CPoint pt, unsigned flags) override;
  std::string GetCursorName(kit::CPoint) const override { return "sizens"; }

 protected:
  kit::HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;

 private:
  std::string m_prev, m_next;
  int m_minPrev = 128, m_minNext = 128;
  bool m_dragging = false;
  kit::CPoint m_last;
};
