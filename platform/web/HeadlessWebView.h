// The headless engine: no pages are fetched or drawn. A view records what the program asks of
// it (loads, scripts, bounds, focus, input) and tests play the page's side: a navigation with
// its request check, a title, a query-channel message, a new-window request, script results.
//
// Script results and the replies of Navigate arrive as the real engine's do: later, through a
// posted message of the view's thread, so tests pump the message loop to see them.
// User-interface thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/web/WebView.h"

namespace web {

class HeadlessWebView : public WebView {
 public:
  // The headless view behind a view of the headless engine, or null.
  static HeadlessWebView* From(WebView* view);
  // Every live headless view, oldest first.
  static std::vector<HeadlessWebView*> All();

  HeadlessWebView();
  ~HeadlessWebView() override;

  // ---- WebView ------------------------------------------------------------------------------
  void SetHost(win::HWND hwnd) override { host_ = hwnd; }
  void SetBounds(const win::RECT& rect) override { bounds_ = rect; }
  void SetVisible(bool visible) override { visible_ = visible; }
  void LoadUrl(const std::string& url) override;
  void Reload() override;
  void StopLoading() override { ++stops_; }
  void GiveUpLoading() override;
  void GoBack() override;
  void GoForward() override;
  bool CanGoBack() const override { return index_ > 0; }
  bool CanGoForward() const override { return index_ + 1 < static_cast<int>(history_.size()); }
  std::string GetUrl() const override { return url_; }
  std::string GetTitle() const override { return title_; }
  void RunJs(const std::string& script, ScriptCallback done) override;
  bool RunJsAndWait(const std::string& script, std::string* text, int timeoutMs) override;
  void SetFocus(bool focused) override { focused_ = focused; }
  void SetUserAgent(const std::string& ua) override { userAgent_ = ua; }
  void SetContextMenuEnabled(bool enabled) override { contextMenu_ = enabled; }
  void SetRequestDataWanted(bool wanted) override { dataWanted_ = wanted; }
  bool FireMouse(win::UINT msg, int x, int y, unsigned flags) override;
  bool FireWheel(int x, int y, int delta, unsigned flags) override;
  bool FireKey(win::UINT msg, unsigned code, unsigned flags) override;
  bool GetPicture(PagePicture* out) const override;
  int GetCursor() const override { return cursor_; }
  void BindFunction(const std::string& name) override { bound_.push_back(name); }

  // ---- what the program asked -----------------------------------------------------------
  // Every address given to LoadUrl, in order (Reload adds nothing).
  const std::vector<std::string>& Loads() const { return loads_; }
  const std::vector<std::string>& Scripts() const { return scripts_; }
  int Reloads() const { return reloads_; }
  int Stops() const { return stops_; }
  win::HWND Host() const { return host_; }
  const win::RECT& Bounds() const { return bounds_; }
  bool Visible() const { return visible_; }
  bool Focused() const { return focused_; }
  bool ContextMenuEnabled() const { return contextMenu_; }
  bool RequestDataWanted() const { return dataWanted_; }
  const std::string& UserAgent() const { return userAgent_; }
  struct Input {
    win::UINT msg;
    int x, y;
    unsigned code;  // key code, or wheel delta
    unsigned flags;
  };
  const std::vector<Input>& Inputs() const { return inputs_; }
  // Names given to BindFunction, in order.
  const std::vector<std::string>& BoundNames() const { return bound_; }

  // ---- the page's side ------------------------------------------------------------------
  // The page navigates to url (a link, a script, a redirect): the client's request check
  // runs now; unless cancelled, the address and the document-ready notice follow when the
  // message loop runs. Answers false when the client cancelled it.
  bool Navigate(const std::string& url);
  // A sub-resource request (not cancellable), with its body when data was asked for.
  void Request(const std::string& url, const std::string& body = {});
  // The page fetches an address: the program's answer, or nothing when it lets the request go.
  std::optional<std::string> Fetch(const std::string& url);
  void SetPageTitle(const std::string& title);
  // The page calls window.close().
  void RequestClose();
  // The load of url fails: what the client shows instead is kept as ShownHtml, and comes as
  // that address's page.
  void FailLoad(const std::string& url, LoadFailure why = LoadFailure::kUnreachable);
  const std::string& ShownHtml() const { return shownHtml_; }
  // With hold, the pages started from now on do not come: each stays under way (started, not
  // committed) until ArriveHeld, FailLoad, GiveUpLoading or the next load.
  void HoldPages(bool hold) { hold_ = hold; }
  void ArriveHeld();
  // The address of the page under way; empty when none is.
  const std::string& PendingLoad() const { return pending_; }
  void SendQuery(int customMsg, const std::string& request);
  // The page asks for a new window; answers what the client gave back.
  WebView* RequestNewWindow(const std::string& url);
  void Console(int level, const std::string& message);
  void PaintUpdated(const win::RECT& rect);
  // The page draws itself in one opaque colour (0xRRGGBB) over the whole of its bounds, and
  // tells its client so; an engine that draws nothing is the default.
  void FillPage(uint32_t rgb);
  // The pointer rests on something that wants another cursor (a PageCursor).
  void SetPageCursor(int type);
  // The text cursor of the page's focused field moves there (coordinates of the page).
  void MoveCaret(const win::RECT& caret);
  // The page calls a bound function: the program's answer, or nullopt when the name was never
  // bound for this view (the page has no such function) or the program answered nothing.
  std::optional<std::string> CallBound(const std::string& name, const std::vector<std::string>& args);
  // How scripts answer: the responder gets the script and returns its value (nullopt for
  // undefined or null). Without one every script answers undefined.
  using ScriptResponder = std::function<std::optional<std::string>(const std::string& script)>;
  void SetScriptResponder(ScriptResponder responder) { responder_ = std::move(responder); }

 private:
  void Post(std::function<void()> fn);
  void Start(const std::string& url, bool addToHistory);
  void Commit(std::string url, bool addToHistory);  // a copy: it may be pending_
  void ShowFailure(std::string url, LoadFailure why);  // a copy: it may be pending_

  win::HWND host_ = nullptr;
  win::RECT bounds_{};
  bool visible_ = true;
  bool focused_ = false;
  bool contextMenu_ = false;
  bool dataWanted_ = false;
  std::string userAgent_;
  std::string url_;
  std::string title_;
  std::string shownHtml_;
  std::string pending_;
  bool hold_ = false;
  std::vector<std::string> history_;
  int index_ = -1;
  std::vector<std::string> loads_;
  std::vector<std::string> scripts_;
  std::vector<Input> inputs_;
  std::vector<std::string> bound_;
  std::vector<uint32_t> picture_;
  int pictureWidth_ = 0;
  int pictureHeight_ = 0;
  int cursor_ = kCursorPointer;
  int reloads_ = 0;
  int stops_ = 0;
  ScriptResponder responder_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class HeadlessWebEngine : public WebEngine {
 public:
  std::unique_ptr<WebView> CreateView(WebViewClient* client) override;
  void SetProxy(const ProxySettings& proxy) override { proxy_ = proxy; }
  bool IsReal() const override { return false; }
  const ProxySettings& Proxy() const { return proxy_; }

 private:
  ProxySettings proxy_;
};

}  // namespace web
