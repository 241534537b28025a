/*
 * Plays a browser view in memory, with no network and no drawing. Calls from the program are
 * recorded or turned into state changes, and calls from the page's side go to client_ when one is
 * set. A load runs through Start and then Commit, unless pages are held, in which case it waits in
 * pending_. A failed load goes through ShowFailure, which commits only if the client supplies a
 * page. Load notices and script results go through Post, so they reach the client from the message
 * loop, in the order posted.
 */
#include "platform/web/HeadlessWebView.h"

#include <algorithm>

#include "platform/web/PostToUi.h"

namespace web {

namespace {
// Holds plain pointers: the constructor adds each view and the destructor takes it out.
std::vector<HeadlessWebView*>& Registry() {
  static std::vector<HeadlessWebView*> views;
  return views;
}
}  // namespace

HeadlessWebView* HeadlessWebView::From(WebView* view) { return dynamic_cast<HeadlessWebView*>(view); }

std::vector<HeadlessWebView*> HeadlessWebView::All() { return Registry(); }

HeadlessWebView::HeadlessWebView() { Registry().push_back(this); }

HeadlessWebView::~HeadlessWebView() {
  *alive_ = false;
  auto& r = Registry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

void HeadlessWebView::Post(std::function<void()> fn) {
  // The lambda holds its own share of the flag, so it can still read it after the view is gone. A
  // dead view's notices are then dropped before fn touches its captured `this`.
  PostToUi([alive = alive_, fn = std::move(fn)] {
    if (*alive) fn();
  });
}

// The started notice is queued before Commit queues its own, so the client hears started,
// committed, address, ready.
void HeadlessWebView::Start(const std::string& url, bool addToHistory) {
  pending_ = url;
  Post([this, url] {
    if (client_) client_->OnLoadStarted(url);
  });
  if (!hold_) Commit(url, addToHistory);
}

// The address and history change at once while the notices wait in the queue, so GetUrl already
// gives the new address before OnUrlChanged runs.
void HeadlessWebView::Commit(std::string url, bool addToHistory) {
  pending_.clear();
  url_ = url;
  if (addToHistory) {
    // A new page drops the entries ahead of the current one: with 4 entries and index_ 1, the list
    // is cut to 2, the page becomes the third and index_ is 2.
    if (index_ + 1 < static_cast<int>(history_.size())) history_.resize(index_ + 1);
    history_.push_back(url);
    index_ = static_cast<int>(history_.size()) - 1;
  }
  Post([this] {
    if (client_) client_->OnLoadCommitted();
  });
  Post([this, url] {
    if (client_) client_->OnUrlChanged(url);
  });
  Post([this] {
    if (client_) client_->OnDocumentReady();
  });
}

// The client is asked at once, not through the queue, because its answer decides what follows. An
// empty answer, or no client, leaves url_ as it was and posts nothing.
void HeadlessWebView::ShowFailure(std::string url, LoadFailure why) {
  pending_.clear();
  shownHtml_ = client_ ? client_->OnLoadFailed(url, why) : std::string();
  // What the client gave shows as that address's page, a load of its own.
  if (!shownHtml_.empty()) {
    Post([this, url] {
      if (client_) client_->OnLoadStarted(url);
    });
    Commit(url, false);
  }
}

void HeadlessWebView::GiveUpLoading() {
  if (pending_.empty()) return;
  ++stops_;
  ShowFailure(pending_, LoadFailure::kTimedOut);
}

void HeadlessWebView::LoadUrl(const std::string& url) {
  // Recorded before the check, so a load the client cancels still shows in Loads.
  loads_.push_back(url);
  // The program's own loads pass the request check as the page's do.
  if (client_ && client_->OnLoadUrlBegin(url)) return;
  Start(url, true);
}

void HeadlessWebView::Reload() {
  ++reloads_;
  if (!url_.empty()) Start(url_, false);
}

void HeadlessWebView::GoBack() {
  if (!CanGoBack()) return;
  // The index moves first and Start gets false, so the entries ahead stay for GoForward.
  --index_;
  Start(history_[index_], false);
}

void HeadlessWebView::GoForward() {
  if (!CanGoForward()) return;
  ++index_;
  Start(history_[index_], false);
}

// The responder runs during the call; only its answer is posted. No value arrives as false with an
// empty text.
void HeadlessWebView::RunJs(const std::string& script, ScriptCallback done) {
  scripts_.push_back(script);
  std::optional<std::string> value = responder_ ? responder_(script) : std::nullopt;
  if (!done) return;
  Post([done = std::move(done), value] { done(value.has_value(), value.value_or("")); });
}

// Answers true even when the script has no value; *text is then empty. The timeout is ignored, as
// nothing is waited for.
bool HeadlessWebView::RunJsAndWait(const std::string& script, std::string* text, int) {
  scripts_.push_back(script);
  std::optional<std::string> value = responder_ ? responder_(script) : std::nullopt;
  if (text) *text = value.value_or("");
  return true;
}

bool HeadlessWebView::FireMouse(win::UINT msg, int x, int y, unsigned flags) {
  inputs_.push_back({msg, x, y, 0, flags});
  return true;
}

bool HeadlessWebView::FireWheel(int x, int y, int delta, unsigned flags) {
  // A negative delta wraps in the unsigned field; casting it back to int restores it.
  inputs_.push_back({win::WM_MOUSEWHEEL, x, y, static_cast<unsigned>(delta), flags});
  return true;
}

bool HeadlessWebView::FireKey(win::UINT msg, unsigned code, unsigned flags) {
  inputs_.push_back({msg, 0, 0, code, flags});
  return true;
}

bool HeadlessWebView::Navigate(const std::string& url) {
  if (client_ && client_->OnLoadUrlBegin(url)) return false;
  Start(url, true);
  return true;
}

void HeadlessWebView::Request(const std::string& url, const std::string& body) {
  // The answer is dropped, so a client cannot cancel here.
  if (client_) client_->OnLoadUrlBegin(url);
  if (dataWanted_ && client_) client_->OnLoadUrlEnd(url, body);
}

std::optional<std::string> HeadlessWebView::Fetch(const std::string& url) {
  std::string body;
  if (client_ && client_->OnAnswerRequest(url, &body)) return body;
  return std::nullopt;
}

void HeadlessWebView::SetPageTitle(const std::string& title) {
  title_ = title;
  if (client_) client_->OnTitleChanged(title);
}

void HeadlessWebView::RequestClose() {
  if (client_) client_->OnCloseRequested();
}

void HeadlessWebView::FailLoad(const std::string& url, LoadFailure why) { ShowFailure(url, why); }

void HeadlessWebView::ArriveHeld() {
  if (!pending_.empty()) Commit(pending_, true);
}

void HeadlessWebView::SendQuery(int customMsg, const std::string& request) {
  if (client_) client_->OnQuery(customMsg, request);
}

WebView* HeadlessWebView::RequestNewWindow(const std::string& url) {
  return client_ ? client_->OnCreateView(url) : nullptr;
}

void HeadlessWebView::Console(int level, const std::string& message) {
  if (client_) client_->OnConsole(level, message, url_, 0);
}

void HeadlessWebView::PaintUpdated(const win::RECT& rect) {
  if (client_) client_->OnPaintUpdated(rect);
}

bool HeadlessWebView::GetPicture(PagePicture* out) const {
  if (picture_.empty() || !out) return false;
  *out = PagePicture{picture_.data(), pictureWidth_, pictureHeight_, pictureWidth_ * 4};
  return true;
}

void HeadlessWebView::FillPage(uint32_t rgb) {
  // Bounds from 10 to 110 across and 20 to 70 down give 100 by 50, or 5000 pixels. Reversed bounds
  // count as zero.
  pictureWidth_ = std::max<int>(0, bounds_.right - bounds_.left);
  pictureHeight_ = std::max<int>(0, bounds_.bottom - bounds_.top);
  // The top byte is forced to opaque: 0x3366CC is stored as 0xFF3366CC.
  picture_.assign(static_cast<size_t>(pictureWidth_) * pictureHeight_, 0xFF000000u | (rgb & 0xFFFFFFu));
  if (client_) client_->OnPaintUpdated(win::RECT{0, 0, pictureWidth_, pictureHeight_});
}

void HeadlessWebView::SetPageCursor(int type) {
  cursor_ = type;
  if (client_) client_->OnCursorChanged(type);
}

void HeadlessWebView::MoveCaret(const win::RECT& caret) {
  if (client_) client_->OnCaretMoved(caret);
}

std::optional<std::string> HeadlessWebView::CallBound(const std::string& name, const std::vector<std::string>& args) {
  if (std::find(bound_.begin(), bound_.end(), name) == bound_.end() || !client_) return std::nullopt;
  return client_->OnBoundCall(name, args);
}

std::unique_ptr<WebView> HeadlessWebEngine::CreateView(WebViewClient* client) {
  auto view = std::make_unique<HeadlessWebView>();
  view->SetClient(client);
  return view;
}

}  // namespace web
