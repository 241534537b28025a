#pragma once
// SWindow: one element of the kit's element tree. An element owns its children, has a rectangle
// in its host window's client coordinates, a layout description, text, colours and skins, and
// fires events. Elements live on the user-interface thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/Attr.h"
#include "platform/kit/EventSet.h"
#include "platform/kit/Fwd.h"
#include "platform/kit/IRenderTarget.h"
#include "platform/kit/Types.h"
#include "platform/kit/layout/LayoutParam.h"
#include "platform/win/Types.h"

namespace kit {

class SWindow {
 public:
  SWindow();
  virtual ~SWindow();
  SWindow(const SWindow&) = delete;
  SWindow& operator=(const SWindow&) = delete;

  // The XML tag the factory knows this class by.
  static constexpr const char* kClassName = "window";
  virtual const char* GetObjectClass() const { return kClassName; }
  // True when this element is of class name or derives from it (by the factory's tags).
  virtual bool IsClass(std::string_view name) const;

  // ---- tree ------------------------------------------------------------------------------
  SWindow* GetParent() const { return m_parent; }
  SWindow* GetRoot();
  int GetChildrenCount() const { return static_cast<int>(m_children.size()); }
  SWindow* GetChild(int i) const;
  int IndexOfChild(const SWindow* child) const;
  // Takes ownership; index -1 appends.
  void InsertChild(SWindow* child, int index = -1);
  // Releases ownership without destroying.
  bool RemoveChild(SWindow* child);
  bool DestroyChild(SWindow* child);
  // Z-order among siblings: later children are drawn over earlier ones and take input first.
  void BringToTop();
  void SendToBack();
  void DestroyAllChildren();
  // Depth-first search; deep -1 is unlimited, 1 only direct children.
  SWindow* FindChildByName(std::string_view name, int deep = -1) const;
  SWindow* FindChildByName(std::wstring_view name, int deep = -1) const;
  SWindow* FindChildByID(int id, int deep = -1) const;
  template <class T>
  T* FindChildByName2(std::string_view name, int deep = -1) const {
    return dynamic_cast<T*>(FindChildByName(name, deep));
  }
  template <class T>
  T* FindChildByID2(int id, int deep = -1) const {
    return dynamic_cast<T*>(FindChildByID(id, deep));
  }
  // Creates children from an XML fragment (one or more elements), appended in order.
  bool CreateChildren(std::string_view xml);

  ISwndContainer* GetContainer() const;
  void SetContainer(ISwndContainer* c) { m_container = c; }
  // The host window holding this element, or null.
  SHostWnd* GetHostWnd() const;

  // ---- identity and data ------------------------------------------------------------------
  const std::string& GetName() const { return m_name; }
  void SetName(std::string_view name) { m_name = name; }
  int GetID() const { return m_id; }
  void SetID(int id) { m_id = id; }
  intptr_t GetUserData() const { return m_userData; }
  void SetUserData(intptr_t data) { m_userData = data; }

  // ---- text ------------------------------------------------------------------------------
  // The shown text is the raw text translated by the application's translator.
  std::wstring GetWindowText(bool raw = false) const;
  void SetWindowText(std::wstring_view text);
  void SetWindowText(std::string_view utf8) ;
  void SetWindowText(const char* utf8) { SetWindowText(std::string_view(utf8)); }
  void SetWindowText(const wchar_t* text) { SetWindowText(std::wstring_view(text)); }
  std::wstring GetToolTipText() const;
  void SetToolTipText(std::wstring_view tip) { m_tip = tip; }

  // ---- attributes ------------------------------------------------------------------------
  // Names are case-insensitive. S_OK: applied (repaints); S_FALSE: applied, nothing to repaint;
  // E_FAIL: unknown name; E_INVALIDARG: malformed value (the old value stays).
  HRESULT SetAttribute(std::string_view name, std::string_view value, bool loading = false);
  HRESULT SetAttribute(std::wstring_view name, std::wstring_view value, bool loading = false);
  // The last value set for name (as written), or empty.
  std::string GetAttribute(std::string_view name) const;
  bool HasAttribute(std::string_view name) const;
  // Applies the attributes of node (after its "class" style), then creates its children.
  virtual bool InitFromXml(const pugi::xml_node& node);

  // ---- state -------------------------------------------------------------------------------
  bool IsVisible(bool checkParent = false) const;
  void SetVisible(bool visible, bool update = false);
  bool IsDisabled(bool checkParent = false) const;
  void EnableWindow(bool enable, bool update = false);
  bool IsChecked() const { return (m_state & WndState_Check) != 0; }
  virtual void SetCheck(bool check);
  uint32_t GetState() const { return m_state; }
  uint32_t ModifyState(uint32_t add, uint32_t remove, bool update = true);
  // Index of the skin frame for the current state: 0 normal, 1 hover, 2 pushed, 3 disabled.
  virtual int StateIndex() const;
  bool IsFocusable() const;
  bool IsFocused() const;
  void SetFocus();
  void KillFocus();
  void SetCapture();
  void ReleaseCapture();
  bool IsMsgTransparent() const { return m_msgTransparent; }

  // ---- geometry and layout --------------------------------------------------------------
  const CRect& GetWindowRect() const { return m_rect; }
  virtual CRect GetClientRect() const;  // window rect minus padding (and scroll bars)
  LayoutParam& GetLayoutParam() { return m_layout; }
  const LayoutParam& GetLayoutParam() const { return m_layout; }
  LayoutKind GetLayoutKind() const { return m_layoutKind; }
  int GetInterval() const { return m_interval; }
  Gravity GetGravity() const { return m_gravity; }
  bool KeepsSpaceWhenHidden() const { return m_displayKeepsSpace; }
  // Places the element and lays out its children.
  void Move(const CRect& rc);
  // Recomputes this element's children (and, when its size depends on its content, its
  // parent's) before the next paint.
  void RequestRelayout();
  virtual void UpdateChildrenPosition();
  // Size this element wants with at most the given space (-1: unbounded).
  virtual CSize GetDesiredSize(int maxWidth, int maxHeight);
  bool IsLayoutDirty() const { return m_layoutDirty; }
  // Whether the element's size depends on its content (text, children) under its layout.
  bool SizeFollowsContent() const;
  // Deepest visible, enabled element under pt (host coordinates); this when none of the children.
  virtual SWindow* SwndFromPoint(CPoint pt, bool includeDisabled = false);

  // ---- painting ---------------------------------------------------------------------------
  void Invalidate();
  // Paints what is invalid in the host window now.
  void UpdateNow();
  void InvalidateRect(const CRect& rc);
  // Paints this element and its children, clipped to clip (host coordinates).
  virtual void PaintTree(IRenderTarget* rt, const CRect& clip);
  virtual void OnPaint(IRenderTarget* rt);
  void DrawBackground(IRenderTarget* rt, const CRect& rc);
  void DrawTextIn(IRenderTarget* rt, const std::wstring& text, const CRect& rc);
  COLORREF GetTextColor() const;
  const FontDesc& GetFont() const;
  void SetFont(const FontDesc& f) { m_font = f; }
  std::shared_ptr<ISkinObj> GetSkin() const { return m_skin; }
  std::shared_ptr<ISkinObj> GetBgSkin() const { return m_bgSkin; }

  // ---- events -----------------------------------------------------------------------------
  EventSet& GetEventSet() { return m_events; }
  int SubscribeEvent(int eventId, EventSet::Handler handler) { return m_events.Subscribe(eventId, std::move(handler)); }
  // Sender's subscribers first, then the container's event map unless stopped. True when handled.
  bool FireEvent(EventArgs& evt);
  // Acts as a click from code: fires the command event.
  virtual bool FireCommand();
  // Element messages: the program's own message ids sent to an element.
  virtual win::LRESULT SSendMessage(win::UINT msg, win::WPARAM wp = 0, win::LPARAM lp = 0, bool* handled = nullptr);
  using MessageHandler = std::function<bool(win::UINT, win::WPARAM, win::LPARAM, win::LRESULT&)>;
  void SetMessageHandler(MessageHandler h) { m_msgHandler = std::move(h); }

  // ---- timers -------------------------------------------------------------------------------
  bool SetTimer(unsigned id, unsigned elapseMs);
  void KillTimer(unsigned id);

  // ---- input, called by the host --------------------------------------------------------
  virtual void OnLButtonDown(CPoint pt, unsigned flags);
  virtual void OnLButtonUp(CPoint pt, unsigned flags);
  virtual void OnLButtonDblClk(CPoint pt, unsigned flags);
  virtual void OnRButtonDown(CPoint pt, unsigned flags);
  virtual void OnRButtonUp(CPoint pt, unsigned flags);
  virtual void OnMouseMove(CPoint pt, unsigned flags);
  virtual void OnMouseHover(CPoint pt);
  virtual void OnMouseLeave();
  // Wheel and keys bubble to the parent when not handled.
  virtual bool OnMouseWheel(int delta, CPoint pt);
  virtual bool OnKeyDown(unsigned vk, unsigned flags);
  virtual bool OnChar(wchar_t ch);
  virtual void OnSetFocus();
  virtual void OnKillFocus();
  virtual void OnTimer(unsigned id);
  virtual void OnCaptureChanged() {}
  // Called for every element, parents first, when the language or the theme changes; a theme
  // change looks the element's named colours ("@color/...") and skins up again.
  virtual void OnLanguageChanged();
  virtual void OnColorizeOrThemeChanged();
  // This element or an ancestor was shown or hidden.
  virtual void OnVisibilityChanged() {}
  // After the whole layout has been created from XML.
  virtual void OnInitFinished() {}
  // The host's native window now exists (called for every element, parents first).
  virtual void OnHostCreated() {}
  // "minsize" of the root: the smallest size of its host window.
  CSize GetMinSize() const { return m_minSize; }
  void ApplyMinSize();
  // Name of the cursor to show over the element ("arrow", "hand", "ibeam", "sizens"...).
  virtual std::string GetCursorName(CPoint pt) const;
  // True for an element that takes every key while focused, Tab included (a web page).
  virtual bool WantsAllKeys() const { return false; }

  // ---- object attributes subclasses handle -------------------------------------------------
 protected:
  // lname is lower-case. Return E_FAIL for names the class does not know.
  virtual HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading);
  // Creates child elements from the node's element children; list-like controls override it
  // to keep templates instead.
  virtual bool CreateChildrenFromXml(const pugi::xml_node& node);
  virtual void OnStateChanged(uint32_t oldState, uint32_t newState);
  virtual void OnSize() {}
  // The text was replaced from code.
  virtual void OnTextSet() {}
  // Whether the text is broken into lines at the width the element gets: then its size is
  // known only in a layout pass.
  virtual bool WrapsText() const { return false; }
  // Whether the two texts take the same room, so that replacing one by the other moves nothing.
  bool MeasuresAlike(const std::wstring& a, const std::wstring& b) const;
  // Called when the element is removed from its host (destroyed or reparented).
  virtual void OnDestroy();

 public:
  // Tells the tree's elements they leave their host (focus, timers, native windows go).
  void NotifyDestroyedTree();
  // Runs OnInitFinished over the tree, children first.
  void FinishInit();

 protected:

  SWindow* m_parent = nullptr;
  std::vector<SWindow*> m_children;
  ISwndContainer* m_container = nullptr;  // set on item-panel roots and host roots

  std::string m_name;
  int m_id = 0;
  intptr_t m_userData = 0;
  std::wstring m_text;
  std::wstring m_tip;
  std::map<std::string, std::string> m_attrs;  // lower-case name -> value, for GetAttribute

  uint32_t m_state = WndState_Normal;
  bool m_visible = true;
  bool m_displayKeepsSpace = false;  // "display": hidden element keeps its place
  bool m_focusable = false;
  bool m_msgTransparent = false;
  std::string m_cursor;

  CRect m_rect;
  CRect m_padding;
  CSize m_minSize;
  LayoutParam m_layout;
  LayoutKind m_layoutKind = LayoutKind::Anchor;
  int m_interval = 0;
  Gravity m_gravity = Gravity::Start;
  bool m_layoutDirty = true;

  std::optional<COLORREF> m_crBkgnd, m_crBorder;
  std::optional<COLORREF> m_crText[4];  // normal, hover, pushed, disabled
  std::optional<FontDesc> m_font;
  uint32_t m_textAlign = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
  std::shared_ptr<ISkinObj> m_skin, m_bgSkin;
  int m_borderWidth = 0;

  EventSet m_events;
  MessageHandler m_msgHandler;
};

}  // namespace kit
