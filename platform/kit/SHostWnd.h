#pragma once
// SHostWnd: a native window of the platform core holding an element tree built from a layout
// ("LAYOUT:XML_MAIN_WND" or inline XML). It turns the window's messages into element input,
// keeps focus, capture, hover and element timers, paints the tree into its back buffer, and
// ends every bubbling event in its event map. User-interface thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/Events.h"
#include "platform/kit/ISwndContainer.h"
#include "platform/kit/IToolTip.h"
#include "platform/kit/SWindow.h"
#include "platform/win/Message.h"
#include "platform/win/Types.h"

namespace gfx { class Surface; }

namespace kit {

class GfxRenderTarget;

class SHostWnd : public ISwndContainer {
 public:
  // layout: a resource id ("LAYOUT:XML_MSG_BOX") or an XML text starting with '<'.
  explicit SHostWnd(std::string layout = {});
  virtual ~SHostWnd();
  SHostWnd(const SHostWnd&) = delete;
  SHostWnd& operator=(const SHostWnd&) = delete;

  // Creates the native window and the element tree. A zero size takes the layout's "size".
  // Null when the layout cannot be loaded or the window cannot be created.
  win::HWND Create(win::HWND parent, win::DWORD style = win::WS_POPUP | win::WS_CLIPCHILDREN,
                   win::DWORD exStyle = 0, int x = 0, int y = 0, int cx = 0, int cy = 0);
  win::HWND GetHwnd() const { return m_hWnd; }
  win::HWND m_hWnd = nullptr;
  void DestroyWindow();
  bool ShowWindow(int cmd);
  void CenterWindow(win::HWND over = nullptr);

  // Replaces the element tree from a layout (resource id or XML text); false when it fails.
  bool SetLayout(const std::string& layout);
  SWindow* GetRoot() { return m_root.get(); }
  SWindow* FindChildByName(std::string_view name, int deep = -1) const { return m_root->FindChildByName(name, deep); }
  SWindow* FindChildByID(int id, int deep = -1) const { return m_root->FindChildByID(id, deep); }
  template <class T>
  T* FindChildByName2(std::string_view name, int deep = -1) const { return dynamic_cast<T*>(FindChildByName(name, deep)); }
  template <class T>
  T* FindChildByID2(int id, int deep = -1) const { return dynamic_cast<T*>(FindChildByID(id, deep)); }
  // Attributes of the layout's top element (e.g. "title", "size").
  std::string GetHostAttribute(std::string_view name) const;

  // ---- event map --------------------------------------------------------------------------
  // Subclasses override this to handle their elements' events; true when handled. The default
  // consults the handlers registered below.
  virtual bool _HandleEvent(EventArgs* evt);
  using EventHandler = std::function<bool(EventArgs*)>;
  // nameOrEmpty / id 0 match any sender.
  void OnEvent(int eventId, std::string name, EventHandler handler);
  void OnEventId(int eventId, int id, EventHandler handler);
  void OnCommand(std::string name, std::function<void()> handler);
  void OnCommandId(int id, std::function<void()> handler);

  // ---- message map ------------------------------------------------------------------------
  // Sees every message of the window first; true (with result) stops the kit's own handling.
  virtual bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                    win::LRESULT& result);
  // After the native window is gone; an object that deletes itself does it here.
  virtual void OnFinalMessage(win::HWND hwnd);
  // The kit's handling of a message (what ProcessWindowMessage falls back to).
  win::LRESULT HandleMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp);
  // Sends a message straight to this window's procedure (no queue, no filters).
  win::LRESULT SendMessageToSelf(win::UINT msg, win::WPARAM wp = 0, win::LPARAM lp = 0);

  // ---- broadcasts -------------------------------------------------------------------------
  virtual void OnLanguageChanged();
  virtual void OnThemeChanged();

  // ---- painting ---------------------------------------------------------------------------
  // Lays out what is pending and paints the invalid part into the back buffer now.
  void UpdateWindowNow();
  void UpdateLayout();
  // The back buffer holds as many pixels a unit as the display that shows the window (percent,
  // GetScale); it follows the display when the window next paints.
  GfxRenderTarget* GetBackBuffer() { return m_backBuffer.get(); }
  int GetScale() const;
  // Repaints everything into the back buffer (for screenshots).
  void PaintAll();
  int PaintCount() const { return m_paintCount; }

  // Pop-ups (drop-downs, menus) that close when the user presses a mouse button in a host
  // that is neither the pop-up nor owned by it.
  // The callback is removed with the same key.
  static void AddClickAwayCloser(const void* key, win::HWND popup, std::function<void()> close);
  static void RemoveClickAwayCloser(const void* key);
  // Counts mouse-button presses in all hosts; tells one press from the next.
  static unsigned PressSequence();

  // The host window of a native handle, or null.
  static SHostWnd* FromHwnd(win::HWND hwnd);
  // Display backends that show windows on a screen learn here what was painted: the window,
  // its back buffer and the part just drawn. One observer per process; empty removes it.
  using PaintObserver = std::function<void(win::HWND, const gfx::Surface&, const CRect&)>;
  static void SetPaintObserver(PaintObserver observer);

  // ---- state for drivers and tests --------------------------------------------------------
  SWindow* GetHover() const { return m_hover; }
  // Tooltip currently shown (empty when none) and the element it belongs to.
  const std::wstring& GetShownTip() const { return m_tipText; }
  // Input in client coordinates, as the platform delivers it.
  void ClientToScreen(CPoint& pt) const;

  // ---- ISwndContainer ---------------------------------------------------------------------
  bool OnFireEvent(EventArgs& evt) override;
  void OnInvalidateRect(const CRect& rc) override;
  void OnRelayout(SWindow* wnd) override;
  win::HWND GetHostHwnd() const override { return m_hWnd; }
  SWindow* GetFocus() const override { return m_focus; }
  void OnSetFocus(SWindow* wnd) override;
  SWindow* GetCapture() const override { return m_capture; }
  void OnSetCapture(SWindow* wnd) override;
  bool OnSetTimer(SWindow* wnd, unsigned id, unsigned elapseMs) override;
  void OnKillTimer(SWindow* wnd, unsigned id) override;
  void OnWindowDestroyed(SWindow* wnd) override;
  CPoint ContainerToHost(CPoint pt) const override { return pt; }

 protected:
  virtual void OnKeyDownHost(unsigned vk, unsigned flags);
  // WM_CLOSE: a plain host destroys its window.
  virtual void OnClose();
  // Moves the focus to the next (or previous) focusable element in tree order.
  void FocusNext(bool backwards);
  win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
  void OnPaintMessage();
  void PlaceForOpening(win::WINDOWPOS* posOrShowing);
  void PaintRect(const CRect& rc);
  // Takes the display's scale into the back buffer; everything is painted again when it changed.
  void SyncScale();
  void OnMouse(win::UINT msg, win::WPARAM wp, CPoint pt);
  // Shows the pointer shape target names at pt, unless it shows already.
  void ShowCursorOf(SWindow* target, CPoint pt);
  void SetHover(SWindow* wnd, CPoint pt);
  void UpdateTip(SWindow* wnd);

  std::string m_layout;
  bool m_layoutLoaded = false;
  std::unique_ptr<SWindow> m_root;
  std::map<std::string, std::string> m_hostAttrs;
  CSize m_layoutSize;
  std::unique_ptr<GfxRenderTarget> m_backBuffer;
  CRect m_dirty;
  bool m_layoutPending = true;
  bool m_placed = false;  // the program put the window somewhere (else it opens over its owner)
  int m_paintCount = 0;

  SWindow* m_focus = nullptr;
  SWindow* m_focusToRestore = nullptr;  // focus held when the native window lost the keyboard
  SWindow* m_capture = nullptr;
  SWindow* m_hover = nullptr;
  SWindow* m_tipOwner = nullptr;
  ISwndContainer* m_mouseContainer = nullptr;
  IToolTip* m_toolTip = nullptr;  // from the application's tooltip factory
  // Cleared when the object goes: input handlers may destroy (and delete) their own host.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  std::wstring m_tipText;

  struct ElementTimer {
    SWindow* wnd;
    unsigned id;
  };
  std::map<win::UINT_PTR, ElementTimer> m_timers;
  win::UINT_PTR m_nextTimer = 0x40000000;

  struct MapEntry {
    int eventId;
    std::string name;
    int id;
    EventHandler handler;
  };
  std::vector<MapEntry> m_eventMap;
};

// Native timer ids of the host itself.
enum : win::UINT_PTR { kTipShowTimer = 0x3FFFFF01, kTipHideTimer = 0x3FFFFF02 };

}  // namespace kit
