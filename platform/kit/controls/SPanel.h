#pragma once
// SPanel: the base of every element that scrolls its content (scroll view, list views): the
// built-in vertical and horizontal scroll bars, wheel scrolling and the scroll event. Positions
// are clamped to [min, max - page + 1]; a bar shows only when its range exceeds its page.

#include <algorithm>

#include "platform/kit/SWindow.h"

namespace kit {

struct ScrollInfo {
  int min = 0, max = 0, page = 0, pos = 0;
  bool Needed() const { return page > 0 && max - min + 1 > page; }
  int MaxPos() const { return std::max(min, max - page + 1); }
  bool operator==(const ScrollInfo&) const = default;
};

enum : int {
  SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5,
  SB_TOP = 6, SB_BOTTOM = 7,
};

class SPanel : public SWindow {
 public:
  static constexpr const char* kClassName = "panel";
  const char* GetObjectClass() const override { return kClassName; }

  CRect GetClientRect() const override;
  const ScrollInfo& GetScrollInfo(bool vertical) const { return vertical ? m_siVer : m_siHor; }
  // Sets the range and page; the position is clamped again.
  void SetScrollRange(bool vertical, int min, int max, int page);
  // False when the position did not change (after clamping).
  bool SetScrollPos(bool vertical, int pos, bool notify = true);
  int GetScrollPos(bool vertical) const { return GetScrollInfo(vertical).pos; }
  int GetScrollBarWidth() const { return m_sbWidth; }
  bool HasScrollBar(bool vertical) const;

  void PaintTree(IRenderTarget* rt, const CRect& clip) override;
  SWindow* SwndFromPoint(CPoint pt, bool includeDisabled) override;
  bool OnMouseWheel(int delta, CPoint pt) override;
  void OnLButtonDown(CPoint pt, unsigned flags) override;
  void OnLButtonUp(CPoint pt, unsigned flags) override;
  void OnMouseMove(CPoint pt, unsigned flags) override;
  bool OnKeyDown(unsigned vk, unsigned flags) override;
  // WM_VSCROLL / WM_HSCROLL sent by the program: LOWORD(wp) a scroll code, HIWORD(wp) a position.
  win::LRESULT SSendMessage(win::UINT msg, win::WPARAM wp = 0, win::LPARAM lp = 0, bool* handled = nullptr) override;

 protected:
  HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;
  // The content moved: subclasses reposition what they show. The default fires EVT_SCROLL.
  virtual void OnScroll(bool vertical, int code, int pos);
  // Step of a wheel notch or arrow key.
  virtual int LineSize(bool vertical) const { return vertical ? m_lineSize : m_lineSize; }
  void DrawScrollBar(IRenderTarget* rt, bool vertical);
  CRect ScrollBarRect(bool vertical) const;
  CRect ThumbRect(bool vertical) const;
  // Paints what lies inside the client rectangle (children by default).
  virtual void PaintContent(IRenderTarget* rt, const CRect& clip);

  ScrollInfo m_siVer, m_siHor;
  int m_sbWidth = 10;
  int m_lineSize = 40;
  bool m_sbVerEnabled = true, m_sbHorEnabled = true;
  int m_dragBar = -1;  // -1 none, 0 horizontal, 1 vertical
  int m_dragOffset = 0;
};

}  // namespace kit
