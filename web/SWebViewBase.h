// What the two browser controls share: one engine view (platform/web) made when the host window
// exists, sized to the element, destroyed with the element. The page is drawn off the screen and
// painted here as the element's own content, so the kit's elements lie over and under it as the
// layout places them; the kit's mouse, wheel, key, focus and input-method text go to the page,
// and the page's cursor comes back. The page's notifications arrive through the
// web::WebViewClient overrides of each control.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/kit/SWindow.h"
#include "platform/web/WebView.h"

namespace kit {

class SWebViewBase : public SWindow, protected web::WebViewClient {
 public:
  SWebViewBase();
  ~SWebViewBase() override;

  // The engine's view; null until the control is first shown in a host window, and when the
  // engine cannot start (the control then shows a short notice in the page's place).
  web::WebView* GetWebViewHandle() const { return m_view.get(); }
  // A page the trader did not ask for (a banner) does not load the engine itself while it is
  // still to be loaded: its view comes once another page has loaded it, or a second after it
  // was first shown, so that what the trader waits for (a sign-in's data) shows first.
  void SetWaitsForEngine(bool waits) { m_waitsForEngine = waits; }
  // Kept, and given to the view whenever it is made.
  void SetUserAgent(const std::string& userAgent);
  void SetContextMenuEnabled(bool enabled);
  void Reload();
  void StopLoading();
  void GoBack();
  void GoForward();

  void OnPaint(IRenderTarget* rt) override;
  void OnHostCreated() override;
  void OnVisibilityChanged() override;
  void OnLButtonDown(CPoint pt, unsigned flags) override;
  void OnLButtonUp(CPoint pt, unsigned flags) override;
  void OnLButtonDblClk(CPoint pt, unsigned flags) override;
  void OnRButtonDown(CPoint pt, unsigned flags) override;
  void OnRButtonUp(CPoint pt, unsigned flags) override;
  void OnMouseMove(CPoint pt, unsigned flags) override;
  void OnMouseLeave() override;
  bool OnMouseWheel(int delta, CPoint pt) override;
  bool OnKeyDown(unsigned vk, unsigned flags) override;
  bool OnChar(wchar_t ch) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  bool WantsAllKeys() const override { return true; }
  std::string GetCursorName(CPoint pt) const override;

 protected:
  // The "url" attribute: stored as written, loaded at once while the view exists.
  HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;
  void OnSize() override;
  void OnDestroy() override;
  // Makes the view once the host window exists and the control is shown, and loads the
  // stored address.
  void EnsureView();
  void SyncPlacement();
  // Whether input reaches a hidden control's page (the older control forwards it anyway).
  virtual bool HiddenTakesInput() const { return false; }
  // Whether the view follows the control's visibility (the older control stays attached).
  virtual bool FollowsVisibility() const { return true; }
  virtual void OnViewCreated() {}
  // A page that failed to load gives way to the program's own short notice, in the theme's
  // colours, with a link that tries the address again.
  std::string OnLoadFailed(const std::string& url) override;
  void OnCursorChanged(int cursorId) override;
  void OnPopupOpened() override;

  std::unique_ptr<web::WebView> m_view;
  std::wstring m_url;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  bool m_noEngine = false;
  bool m_waitsForEngine = false;
  bool m_waitingForEngine = false;
  std::string m_userAgent;
  bool m_contextMenu = false;
  bool m_hovered = false;

 private:
  bool Input() const;
  void WaitForEngine();
  bool Mouse(win::UINT msg, CPoint pt, unsigned flags, bool press, bool release);
};

}  // namespace kit
