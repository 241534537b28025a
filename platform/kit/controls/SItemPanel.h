#pragma once
// SItemPanel: the element tree of one visible row of a list view. It is not a child of the list:
// the list places it (in host coordinates) and paints it. Its elements reach the host through it,
// and events they fire carry the row (EventArgs::itemPanel / itemIndex).

#include "platform/kit/ISwndContainer.h"
#include "platform/kit/SWindow.h"

namespace kit {

class SListViewBase;

class SItemPanel : public SWindow, public ISwndContainer {
 public:
  static constexpr const char* kClassName = "itempanel";
  const char* GetObjectClass() const override { return kClassName; }
  explicit SItemPanel(SListViewBase* owner);

  SListViewBase* GetOwner() const { return m_owner; }
  int GetItemIndex() const { return m_index; }
  void SetItemIndex(int index) { m_index = index; }
  intptr_t GetItemData() const { return m_itemData; }
  void SetItemData(intptr_t data) { m_itemData = data; }
  int GetViewType() const { return m_viewType; }
  void SetViewType(int t) { m_viewType = t; }
  bool IsSelected() const { return IsChecked(); }
  // The panel's rectangle in screen coordinates.
  CRect GetScreenRect() const;

  void OnPaint(IRenderTarget* rt) override;

  // ---- ISwndContainer: relays to the list's host -----------------------------------------
  bool OnFireEvent(EventArgs& evt) override;
  void OnInvalidateRect(const CRect& rc) override;
  void OnRelayout(SWindow* wnd) override;
  win::HWND GetHostHwnd() const override;
  SWindow* GetFocus() const override;
  void OnSetFocus(SWindow* wnd) override;
  using SWindow::OnSetFocus;
  SWindow* GetCapture() const override;
  void OnSetCapture(SWindow* wnd) override;
  bool OnSetTimer(SWindow* wnd, unsigned id, unsigned elapseMs) override;
  void OnKillTimer(SWindow* wnd, unsigned id) override;
  void OnWindowDestroyed(SWindow* wnd) override;
  CPoint ContainerToHost(CPoint pt) const override { return pt; }
  void OnContainedMouse(unsigned msg, CPoint pt) override;
  void OnContainedHover(bool entered) override;
  SWindow* GetOwnerWindow() const override;

 private:
  ISwndContainer* Outer() const;
  SListViewBase* m_owner;
  int m_index = -1;
  intptr_t m_itemData = 0;
  int m_viewType = 0;
};

}  // namespace kit
