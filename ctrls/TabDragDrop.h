#pragma once
// Tearing a browser tab off its strip and dropping it onto another strip or onto empty screen.
// Inside the process only: the drag record carries pointers. StartTabDrag runs the whole drag
// modally on the UI thread: a picture of the tab (its SPrintWindow) follows the cursor in a drop
// window ("LAYOUT:XML_MAINDROPS", whose "dropwindow" element shows the picture); the first strip
// the cursor enters takes the tab at once (on the side of its middle the cursor is on), which ends
// the drag; releasing the button anywhere else opens the tab in a new browser window at the
// cursor. Escape does not cancel. The strips, tabs and browser windows belong to the web views;
// they offer the drag what the interfaces below name.

#include <memory>
#include <string>

#include "platform/kit/SHostWnd.h"
#include "platform/kit/SWindow.h"

class SPrintWindow;
class IDragTab;

// A strip of browser tabs.
class ITabStrip {
 public:
  virtual ~ITabStrip() = default;
  virtual kit::SWindow* GetStripWindow() = 0;
  // Takes a tab that belongs to no strip (false, nothing done, for one that belongs to one).
  virtual bool TakeTab(IDragTab* tab, int index, bool insertAfter) = 0;
};

class IDragTab {
 public:
  virtual ~IDragTab() = default;
  virtual bool HasStrip() const = 0;
  // The tab's rectangle in its host's client coordinates.
  virtual kit::CRect GetTabRect() const = 0;
  // The window the tab was in when the drag began, and the one it is in now (null: none).
  virtual win::HWND GetPrevHost() const = 0;
  virtual win::HWND GetHost() const = 0;
  // Asks the previous window to close itself when it holds no tabs any more.
  virtual void ClosePrevHostIfEmpty() = 0;
};

// The strip's owner: makes a new browser window, hands it the tab and shows it at a screen point.
class IBrowserWindowFactory {
 public:
  virtual ~IBrowserWindowFactory() = default;
  virtual void OpenInNewWindow(IDragTab* tab, int index, win::POINT screenPt) = 0;
};

// The drag record; native-width fields, so pointers survive on 64-bit.
struct TabDragRecord {
  IDragTab* tab = nullptr;
  intptr_t grabX = 0, grabY = 0;  // cursor inside the tab when the drag began
  SPrintWindow* picture = nullptr;
  intptr_t index = 0;              // the tab's index in its strip when the drag began
  IBrowserWindowFactory* owner = nullptr;
};

enum class TabDropResult { kNewWindow, kTakenByStrip, kNone };

// Runs the drag; the tab has already been taken out of its strip.
TabDropResult StartTabDrag(const TabDragRecord& record);

// Registers a strip as a place to drop tabs, for as long as the object lives.
class CDropTarget {
 public:
  explicit CDropTarget(ITabStrip* strip);
  ~CDropTarget();
  CDropTarget(const CDropTarget&) = delete;
  CDropTarget& operator=(const CDropTarget&) = delete;

  // The record arrives over the strip at a screen point: the strip takes the tab, after the
  // others when the point is right of the strip's middle. False when the record is unreadable.
  bool DragEnter(const std::string& data, win::POINT screenPt);
  ITabStrip* GetStrip() const { return m_strip; }
  bool Contains(win::POINT screenPt) const;

 private:
  ITabStrip* m_strip;
  int m_width;
};

// "dropwindow": shows the picture handed to it, copied over opaque grey.
class SDropImage : public kit::SWindow {
 public:
  static constexpr const char* kClassName = "dropwindow";
  const char* GetObjectClass() const override { return kClassName; }
  void SetDragContent(SPrintWindow* source);
  void OnPaint(kit::IRenderTarget* rt) override;
  kit::IRenderTarget* GetPicture() const { return m_picture.get(); }

 private:
  std::unique_ptr<kit::IRenderTarget> m_picture;
};

class CDropWindow : public kit::SHostWnd {
 public:
  CDropWindow();
  void SetDragContent(SPrintWindow* source);
  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
};
