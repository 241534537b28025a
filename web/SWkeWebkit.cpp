/*
 * Joins the control to its view and shares two process-wide collections: the bound functions by
 * name, and the controls that exist now. A name reaches a view in one of two ways: BindFunction
 * tells the views that are there already, and OnViewCreated tells a later view all names bound so
 * far. A page's call comes back by name through OnBoundCall, while news from the view goes to the
 * owner as an event.
 */
#include "web/SWkeWebkit.h"

#include <map>

#include "platform/kit/Text.h"

namespace kit {

namespace {

struct Bound {
  SWkeWebkit::NativeFunction function;
  void* param = nullptr;
};
std::map<std::string, Bound>& BoundFunctions() {
  static std::map<std::string, Bound> functions;
  return functions;
}
std::vector<SWkeWebkit*>& LiveControls() {
  static std::vector<SWkeWebkit*> controls;
  return controls;
}
}  // namespace

SWkeWebkit::SWkeWebkit() { LiveControls().push_back(this); }

// BindFunction walks this list, so a control left in it would be used after its end.
SWkeWebkit::~SWkeWebkit() { std::erase(LiveControls(), this); }

void SWkeWebkit::BindFunction(const std::string& name, NativeFunction function, void* param) {
  if (name.empty()) return;
  const bool known = BoundFunctions().count(name) != 0;
  BoundFunctions()[name] = Bound{std::move(function), param};
  if (known) return;  // the pages call by name: the new function answers from now on
  for (SWkeWebkit* control : LiveControls())
    if (control->m_view) control->m_view->BindFunction(name);
}

void SWkeWebkit::OnViewCreated() {
  for (const auto& [name, bound] : BoundFunctions()) m_view->BindFunction(name);
}

std::optional<std::string> SWkeWebkit::OnBoundCall(const std::string& name, const std::vector<std::string>& args) {
  auto it = BoundFunctions().find(name);
  // An empty std::function throws when called, so it is answered like an unknown name.
  if (it == BoundFunctions().end() || !it->second.function) return std::nullopt;
  const Bound bound = it->second;  // the function may bind another in its place
  return bound.function(args, bound.param);
}

void SWkeWebkit::LoadUrl(const std::wstring& url) {
  m_url = url;
  EnsureView();
  if (m_view) m_view->LoadUrl(WToUtf8(url));
}

std::wstring SWkeWebkit::GetUrl() const { return m_view ? Utf8ToW(m_view->GetUrl()) : std::wstring(); }

bool SWkeWebkit::CanGoBack() const { return m_view && m_view->CanGoBack(); }

bool SWkeWebkit::CanGoForward() const { return m_view && m_view->CanGoForward(); }

std::wstring SWkeWebkit::RunJs(const std::wstring& script) {
  if (!m_view) return {};
  std::string text;
  m_view->RunJsAndWait(WToUtf8(script), &text, 5000);
  return Utf8ToW(text);
}

void SWkeWebkit::OnUrlChanged(const std::string& url) {
  EventBrowserUrlChanged evt(this, Utf8ToW(url), GetID());
  FireEvent(evt);
}

void SWkeWebkit::OnTitleChanged(const std::string& title) {
  EventBrowserTitleChanged evt(this, Utf8ToW(title), GetID());
  FireEvent(evt);
}

web::WebView* SWkeWebkit::OnCreateView(const std::string& url) {
  EventBrowserNewNav evt(this, Utf8ToW(url), 0);
  // Fired before the return, so that a handler can put its view into retView.
  FireEvent(evt);
  return evt.retView;
}

void SWkeWebkit::OnPaintUpdated(const win::RECT& rect) {
  CRect dirty(rect.left, rect.top, rect.right, rect.bottom);
  // Moves the view's rectangle to the control's place: with m_rect at (100, 50), (0, 0, 10, 10)
  // becomes (100, 50, 110, 60).
  dirty.OffsetRect(m_rect.left, m_rect.top);
  InvalidateRect(dirty);
}

}  // namespace kit
