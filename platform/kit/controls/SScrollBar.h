#pragma once
// "scrollbar": a stand-alone scroll bar ("vertical"). Range, page and position are set together
// through SetScrollInfo (or the element message SBM_SETSCROLLINFO); a user's move fires
// EVT_SCROLL. A bar whose range fits its page is drawn disabled, not hidden.

#include "platform/kit/SWindow.h"

namespace kit {

enum : unsigned { SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8, SIF_TRACKPOS = 0x10 };
enum : unsigned { SBM_SETSCROLLINFO = 233, SBM_GETSCROLLINFO = 234 };

struct SCROLLINFO {
  unsigned cbSize = sizeof(SCROLLINFO);
  unsigned fMask = 0;
  int nMin = 0;
  int nMax = 0;
  unsigned nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};

class SScrollBar : public SWindow {
 public:
  static constexpr const char* kClassName = "scrollbar";
  const char* GetObjectClass() const override { return kClassName; }
  void SetScrollInfo(const SCROLLINFO& si, bool redraw = true);
  SCROLLINFO GetScrollInfo() const;
  bool SetScrollPos(int pos, bool notify);
  int GetScrollPos() const { return m_pos; }
  bool IsVertical() const { return m_vertical; }

  void OnPaint(IRenderTarget* rt) override;
  void OnLButtonDown(CPoint pt, unsigned flags) override;
  void OnLButtonUp(CPoint pt, unsigned flags) override;
  void OnMouseMove(CPoint pt, unsigned flags) override;
  bool OnMouseWheel(int delta, CPoint pt) override;
  win::LRESULT SSendMessage(win::UINT msg, win::WPARAM wp = 0, win::LPARAM lp = 0, bool* handled = nullptr) override;

 protected:
  HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;

 private:
  int MaxPos() const;
  CRect ThumbRect() const;
  bool m_vertical = true;
  int m_min = 0, m_max = 100, m_page = 10, m_pos = 0;
  bool m_drag = false;
  int m_dragOffset = 0;
};

}  // namespace kit
