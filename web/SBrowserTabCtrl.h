// The browser tab strip (layout tag "BrowserTabCtrl") with its tabs ("BrowserTab"): a row (or
// column) of tabs with an optional title and close button each and an optional new-tab button
// after the last, every change of layout animated over 200 ms, tabs reordered by dragging. The
// owner learns of new, closed and selected tabs through three events and keeps one page per tab
// in a page container, matched by the tab's identity.
//
// Identities are small numbers unique in the process (never reused), so a page's window id can
// hold one. Lookups by an identity no tab has answer -1. User-interface thread only; animation
// frames come from the kit's timeline while some tab moves.
//
// A tab dragged out of its strip is torn off (StartTabDrag): the first visible strip the cursor
// enters takes it with its page; released elsewhere, the strip's tear-off handler opens it in a
// new window. A tab that nobody took goes back to where it was. The strip owns a detached tab
// until another strip takes it.
//
// Layout: style nodes "tabStyle", "titleStyle", "closeBtnStyle", "newBtnStyle" (attributes given to
// each tab, title, close button and the new-tab button) and "tabs" with "BrowserTab" children;
// strip attributes "tabDesiredSize", "tabAlign" ("horizontal"/"vertical"), "enableDrag"; tab
// attributes "allowClose", "title".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "ctrls/TabDragDrop.h"
#include "platform/kit/Events.h"
#include "platform/kit/STimeline.h"
#include "platform/kit/SWindow.h"

namespace kit {

class SBrowserTab;
class SRelTabCtrl;

enum : int {
  EVT_BROWSER_TAB_NEW = 10000400,
  EVT_BROWSER_TAB_CLOSE = 10000401,
  EVT_BROWSER_TAB_SELCHANGED = 10000402,
  EVT_BROWSER_TAB_GETICO = 10000403,
};

struct EventBrowserTabNew : EventArgs {
  EventBrowserTabNew(SWindow* s, SBrowserTab* t, int pos, std::wstring ti, std::wstring u)
      : EventArgs(EVT_BROWSER_TAB_NEW, s), tab(t), position(pos), title(std::move(ti)), url(std::move(u)) {}
  SBrowserTab* tab;
  int position;
  std::wstring title;
  std::wstring url;
};

struct EventBrowserTabClose : EventArgs {
  EventBrowserTabClose(SWindow* s, SBrowserTab* t, int pos, int i)
      : EventArgs(EVT_BROWSER_TAB_CLOSE, s), tab(t), position(pos), id(i) {}
  SBrowserTab* tab;  // already gone when the close button closed it
  int position;
  int id;
};

struct EventBrowserTabSelChanged : EventArgs {
  EventBrowserTabSelChanged(SWindow* s, int o, int n) : EventArgs(EVT_BROWSER_TAB_SELCHANGED, s), oldSel(o), newSel(n) {}
  int oldSel, newSel;
};

// A percent clock: Start calls OnAnimatorState(0), each Update while running the elapsed percent,
// the last one 100; Stop of a running animation calls it with -1.
class SAnimator {
 public:
  virtual ~SAnimator() = default;
  void Start(unsigned durationMs);
  void Stop();
  // True when it ran this frame.
  bool Update();
  bool IsBusy() const { return m_duration != 0; }
  std::function<void(int percent)> callback;

 protected:
  virtual void OnAnimatorState(int percent) {
    if (callback) callback(percent);
  }

 private:
  uint64_t m_start = 0;
  unsigned m_duration = 0;
};

class SBrowserTabCtrl : public SWindow, private ITimelineHandler, public ITabStrip {
 public:
  static constexpr const char* kClassName = "BrowserTabCtrl";
  const char* GetObjectClass() const override { return kClassName; }
  ~SBrowserTabCtrl() override;

  // position < 0: at the end. Raises EVT_BROWSER_TAB_NEW, then selects it when asked.
  int InsertTab(const std::wstring& title, const std::wstring& url, int position = -1, bool closable = true,
                bool select = true);
  // Raises EVT_BROWSER_TAB_CLOSE, then removes the tab; positions outside the strip do nothing.
  void CloseTab(int position);
  void CloseAllTabs();
  // With destroy false the tab is kept out of the strip (a drag took it).
  bool RemoveTab(SBrowserTab* tab, bool destroy);
  // Positions at or beyond the count change nothing.
  int SetCurSel(int position, bool notify = true);
  int GetCurSel() const;
  // 0 for a position outside the strip (identities start at 1).
  int GetTabId(int position) const;
  // -1 when no tab has the identity.
  int IndexOfId(int id) const;
  int GetTabCount() const { return static_cast<int>(m_tabs.size()); }
  SBrowserTab* GetTab(int position) const;
  bool SetTabTitle(int id, const std::wstring& title);
  // Puts a tab taken from a strip (with its page) in this one and selects it.
  bool InsertExistingTab(SBrowserTab* tab, SWindow* page, int position, bool closable);
  // The page of the container whose window id is the identity, or null.
  SWindow* GetPageById(int id) const;

  // A dropped tab that belongs to no strip: at the end when insertAfter, else in front.
  SWindow* GetStripWindow() override { return this; }
  bool TakeTab(IDragTab* tab, int index, bool insertAfter) override;
  // Opens a tab released where no strip takes it; without one the tab goes back.
  void SetTearOffHandler(IBrowserWindowFactory* handler) { m_tearOff = handler; }
  IBrowserWindowFactory* GetTearOffHandler() const { return m_tearOff; }

  // The owner's hooks: a tab arrived by a drag (pageMoved: its page came from another
  // container), a tab left by a drag, and the strip a tab was dragged from holds none any more.
  std::function<void(SBrowserTab*, bool pageMoved)> onTabArrived;
  std::function<void(SBrowserTab*)> onTabLeft;
  std::function<void()> onNoTabsLeft;

  void SetPageContainer(SRelTabCtrl* container) { m_pages = container; }
  SRelTabCtrl* GetPageContainer() const { return m_pages; }
  SBrowserTab* GetNewTabButton() const { return m_newButton; }
  bool IsVertical() const { return m_vertical; }
  bool DragEnabled() const { return m_enableDrag != 0; }
  int TabLength() const { return m_tabLength; }

  void UpdateChildrenPosition() override;
  // Swaps the dragged tab with the neighbour whose centre the cursor passed.
  void ReorderWhileDragging(SBrowserTab* dragged, CPoint cursor);
  // A tab started or ended a move: frames run only while some tab moves.
  void AnimationStarted();

  // The address the new-tab button opens.
  static constexpr const wchar_t* kNewTabUrl = L"https://duckduckgo.com/";

 protected:
  HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;
  bool CreateChildrenFromXml(const pugi::xml_node& node) override;
  void OnDestroy() override;

 private:
  friend class SBrowserTab;
  void OnNextFrame() override;
  SBrowserTab* MakeTab(bool closable, int position, bool named);
  void AddCloseButton(SBrowserTab* tab) const;
  void ApplyStyle(SWindow* wnd, const char* style) const;
  void Renumber();
  CRect StartRect(int position) const;
  void OnCloseButton(SBrowserTab* tab);
  void OnTabClicked(SBrowserTab* tab);

  int m_tabLength = 200;
  bool m_vertical = false;
  int m_enableDrag = 1;
  std::vector<SBrowserTab*> m_tabs;
  SBrowserTab* m_newButton = nullptr;
  SBrowserTab* m_selected = nullptr;
  std::unique_ptr<SBrowserTab> m_detached;
  SRelTabCtrl* m_pages = nullptr;
  IBrowserWindowFactory* m_tearOff = nullptr;
  // Every strip is a place to drop torn-off tabs for as long as it lives.
  std::unique_ptr<CDropTarget> m_dropTarget = std::make_unique<CDropTarget>(this);
  pugi::xml_document m_styles;
  bool m_inTimeline = false;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class SBrowserTab : public SWindow, public IDragTab {
 public:
  static constexpr const char* kClassName = "BrowserTab";
  const char* GetObjectClass() const override { return kClassName; }
  SBrowserTab();

  int GetId() const { return m_id; }
  int GetPosition() const { return m_position; }
  bool IsClosable() const { return m_closable != 0; }
  SBrowserTabCtrl* GetStrip() const { return m_strip; }
  // Sets the "Title" child's text and the tab's tip (the title when tip is empty).
  void SetTitle(const std::wstring& title, const std::wstring& tip = {});
  std::wstring GetTitle() const;
  // Slides to rect over 200 ms (from wherever it is now).
  void MoveTo(const CRect& rect);
  bool IsMoving() const { return m_animator.IsBusy(); }
  CRect TargetRect() const { return m_to; }
  bool CanDrag() const;
  // The address the tab was opened with.
  const std::wstring& GetUrl() const { return m_url; }
  // Out of its strip for a drag, kept by the strip; its page stays behind until a strip takes it.
  void Detach();
  // The page left in the strip the tab was dragged out of (null when that strip is gone).
  SWindow* PageLeftBehind() const;

  bool HasStrip() const override { return m_strip != nullptr; }
  CRect GetTabRect() const override { return m_rect; }
  win::HWND GetPrevHost() const override { return m_pressHost; }
  win::HWND GetHost() const override;
  void ClosePrevHostIfEmpty() override;

  int StateIndex() const override;
  void OnPaint(IRenderTarget* rt) override;
  void OnLButtonDown(CPoint pt, unsigned flags) override;
  void OnLButtonUp(CPoint pt, unsigned flags) override;
  void OnMouseMove(CPoint pt, unsigned flags) override;
  void OnMouseLeave() override;

 protected:
  HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;
  void OnStateChanged(uint32_t oldState, uint32_t newState) override;

 private:
  friend class SBrowserTabCtrl;
  void Step(int percent);
  void TearOff();
  SBrowserTabCtrl* LeftStrip() const { return m_leftAlive.expired() ? nullptr : m_leftStrip; }

  CRect m_from, m_to;
  int m_closable = 1;
  CPoint m_lastPoint;
  CPoint m_grabOffset;
  int m_position = -1;
  int m_id;
  bool m_moved = false;
  bool m_pressed = false;
  SBrowserTabCtrl* m_strip = nullptr;
  SAnimator m_animator;
  std::wstring m_url;
  SPrintWindow* m_snapshot = nullptr;
  win::HWND m_pressHost = nullptr;
  SBrowserTabCtrl* m_leftStrip = nullptr;  // the strip of the last drag
  std::weak_ptr<bool> m_leftAlive;
};

}  // namespace kit
