#pragma once
// XWnd: the base of the chart windows. A kit host window that follows the instrument selected
// anywhere in the program (WM_SELECT_SYMBOL, wParam = instrument id), reloads its data when it is
// shown or its instrument changes, hands mouse, keyboard and size messages to overridable hooks
// and owns the weak flag that guards its asynchronous requests.
//
// The weak flag is renewed on creation, on every show, instrument change and Reload, and
// emptied on hide and destruction: a reply to a request made before any of these is dropped.
// Key presses sent to the window itself are swallowed; owners forward keys to OnKeyDown.
// UI thread only. Usually created by the native child-window host, which owns the object.

#include <memory>
#include <string>

#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"

class IGoods;

class XWnd : public kit::SHostWnd {
 public:
  explicit XWnd(std::string layout = {});
  ~XWnd() override;

  // Renews the weak flag, then OnLoadData.
  void Reload();
  void SetRedraw(bool redraw);
  nbase::WeakFlagGuard GetWeakFlag() const { return m_weakFlag; }
  IGoods* GetGoods() const { return m_goods; }

  // Stores a non-null instrument other than the current one, then OnGoodsChanged and Reload.
  virtual void SetGoods(IGoods* goods);
  virtual void OnLoadData() {}
  virtual void OnClearData() {}
  virtual void OnGoodsChanged() {}
  virtual void OnPushMessage(win::WPARAM, win::LPARAM) {}
  // True when the key was used.
  virtual bool OnKeyDown(unsigned, unsigned) { return false; }
  virtual int OnKeyUp(unsigned, unsigned) { return 0; }
  // Screen coordinates.
  virtual int OnMouseWheel(unsigned, int, int, int) { return 0; }
  virtual void OnMouseMove(unsigned, int, int) {}
  virtual void OnMouseLeave() {}
  virtual void OnMouseHover(unsigned, int, int) {}
  virtual void OnLButtonDown(unsigned, int, int) {}
  virtual void OnLButtonUp(unsigned, int, int) {}
  virtual void OnRButtonDown(unsigned, int, int) {}
  virtual void OnRButtonUp(unsigned, int, int) {}
  virtual void OnLButtonDblClk(unsigned, int, int) {}
  virtual void OnCreated() {}
  virtual int OnSizeChanged(unsigned, int, int) { return 0; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  nbase::WeakFlagPtr m_weakFlag;
  IGoods* m_goods = nullptr;
};
