/*
 * Lays browser tabs out in a strip, slides them to their slots and lets the user select, reorder,
 * close and tear them off. Changes to the strip edit m_tabs, renumber it and call
 * UpdateChildrenPosition, which gives each tab a target through MoveTo; the kit's timeline then
 * drives the slides through OnNextFrame until nothing moves. Mouse input arrives at the tab, which
 * calls back into its strip. A torn-off tab leaves through Detach, waits in m_detached, and comes
 * back or goes to another strip through InsertExistingTab. Work that would change the strip during
 * a click is posted and guarded by m_alive.
 */
#include "web/SBrowserTabCtrl.h"

#include <algorithm>
#include <cstdlib>

#include "ctrls/SPrintWindow.h"
#include "platform/kit/Attr.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/web/PostToUi.h"
#include "platform/kit/SHostWnd.h"
#include "platform/win/Clock.h"
#include "platform/win/Window.h"

namespace kit {

namespace {

constexpr unsigned kMoveMs = 200;

// The first identity is 1, which leaves 0 free as GetTabId's answer for no tab.
int NextTabId() {
  static int next = 0;
  return ++next;
}

// Text after the number is ignored ("12px" gives 12). On failure *out keeps its value, so callers
// can pass a member directly.
bool ParseInt(const std::string& value, int* out) {
  char* end = nullptr;
  const long v = std::strtol(value.c_str(), &end, 0);  // decimal or 0x hexadecimal
  if (end == value.c_str()) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

// ---- SAnimator -------------------------------------------------------------------------------

void SAnimator::Start(unsigned durationMs) {
  m_start = win::GetTickCount64();
  // A duration of 0 means idle, so a request for 0 ms becomes 1 and still ends with a 100 percent
  // call.
  m_duration = std::max(1u, durationMs);
  OnAnimatorState(0);
}

void SAnimator::Stop() {
  if (!IsBusy()) return;
  m_duration = 0;
  OnAnimatorState(-1);
}

bool SAnimator::Update() {
  if (!IsBusy()) return false;
  const uint64_t elapsed = win::GetTickCount64() - m_start;
  if (elapsed < m_duration) {
    // With a duration of 200 ms, 50 ms elapsed gives 25 percent.
    OnAnimatorState(static_cast<int>(elapsed * 100 / m_duration));
  } else {
    // Cleared before the last call, so that the callback already sees an idle animator and a Start
    // made from it is not undone.
    m_duration = 0;
    OnAnimatorState(100);
  }
  return true;
}

// ---- SBrowserTab -----------------------------------------------------------------------------

SBrowserTab::SBrowserTab() : m_id(NextTabId()) {
  m_animator.callback = [this](int percent) { Step(percent); };
}

HRESULT SBrowserTab::OnAttribute(const std::string& lname, const std::string& value, bool loading) {
  if (lname == "allowclose") {
    int v = 0;
    if (!ParseInt(value, &v)) return E_INVALIDARG;
    m_closable = v;
    return S_FALSE;
  }
  if (lname == "title") {
    SetTitle(Utf8ToW(value));
    return S_OK;
  }
  return SWindow::OnAttribute(lname, value, loading);
}

// Without a "Title" child neither the text nor the tip is set. MakeTab therefore creates that
// child before a tab from the layout reads its own attributes.
void SBrowserTab::SetTitle(const std::wstring& title, const std::wstring& tip) {
  SWindow* label = FindChildByName("Title", 1);
  if (!label) return;
  label->SetWindowText(title);
  SetToolTipText(tip.empty() ? title : tip);
}

std::wstring SBrowserTab::GetTitle() const {
  SWindow* label = FindChildByName("Title", 1);
  return label ? label->GetWindowText(true) : std::wstring();
}

void SBrowserTab::MoveTo(const CRect& rect) {
  // A moving tab is compared with its target, a resting one with its present place. Repeated
  // layouts to the same slot thus do not restart the slide.
  if (m_animator.IsBusy() ? rect == m_to : rect == m_rect) return;  // already going there
  m_animator.Stop();
  // After Stop the tab stands wherever the old slide had brought it, so a change of target in
  // mid-slide continues from there without a jump.
  m_from = m_rect;
  m_to = rect;
  m_animator.Start(kMoveMs);
  if (m_strip) m_strip->AnimationStarted();
}

void SBrowserTab::Step(int percent) {
  if (percent < 0) return;  // stopped where it is
  // From 100 to 300 at 25 percent gives 150; at 100 percent the result is exactly the target, with
  // no rounding left over.
  auto at = [percent](int from, int to) { return from + (to - from) * percent / 100; };
  Move(CRect(at(m_from.left, m_to.left), at(m_from.top, m_to.top), at(m_from.right, m_to.right),
             at(m_from.bottom, m_to.bottom)));
}

// Position -1 marks the new-tab button or a tab outside any strip; neither can be dragged.
bool SBrowserTab::CanDrag() const { return m_strip && m_position != -1 && m_strip->DragEnabled(); }

// Being selected outranks hover and the other states.
int SBrowserTab::StateIndex() const {
  if (IsChecked()) return 2;
  return SWindow::StateIndex();
}

void SBrowserTab::OnPaint(IRenderTarget* rt) {
  // The new-tab button takes the base painting even without a skin; the palette below is for tabs
  // in a strip.
  if (m_skin || m_position == -1) {
    SWindow::OnPaint(rt);
    return;
  }
  // Without a skin the theme's palette, read at every paint so a theme switch shows at once.
  const SApplication& app = SApplication::Get();
  const char* fill = IsChecked() ? "panel" : (GetState() & WndState_Hover) ? "panel_hover" : "bg";
  rt->FillSolidRect(m_rect, app.GetNamedColor(fill).value_or(RGBA(255, 255, 255)));
  if (IsChecked()) {
    const COLORREF accent = app.GetNamedColor("accent").value_or(RGBA(41, 98, 255));
    rt->FillSolidRect(CRect(m_rect.left, m_rect.top, m_rect.right, m_rect.top + 2), accent);
  } else {
    const COLORREF line = app.GetNamedColor("border").value_or(RGBA(200, 200, 200));
    rt->FillSolidRect(CRect(m_rect.right - 1, m_rect.top + 6, m_rect.right, m_rect.bottom - 6), line);
  }
}

void SBrowserTab::OnLButtonDown(CPoint pt, unsigned flags) {
  SWindow::OnLButtonDown(pt, flags);
  SetCapture();
  SHostWnd* host = GetHostWnd();
  // Remembered at the press because the tab may be in another window, or in none, by the time
  // GetPrevHost is asked.
  m_pressHost = host ? host->GetHwnd() : nullptr;
  // The picture a drag shows is the tab as it is now.
  if (m_snapshot) m_snapshot->Renew();
  m_grabOffset = CPoint(pt.x - m_rect.left, pt.y - m_rect.top);
  m_lastPoint = pt;
  m_moved = false;
  m_pressed = true;
  if (m_strip) {
    // The new-tab button acts on release, and it has no position to select.
    if (this == m_strip->m_newButton) return;
    m_strip->OnTabClicked(this);
  }
}

void SBrowserTab::OnMouseMove(CPoint pt, unsigned flags) {
  SWindow::OnMouseMove(pt, flags);
  if (!m_pressed || !(flags & win::MK_LBUTTON) || !CanDrag()) return;
  const CRect strip = m_strip->GetWindowRect();
  // Leaving the strip's rectangle turns the reordering into a tear-off. Nothing may follow TearOff
  // here, since the tab may then be in another strip or in none.
  if (!strip.PtInRect(pt)) {
    TearOff();
    return;
  }
  // A slide still running would pull the tab away from the cursor at the next frame.
  m_animator.Stop();
  // The tab moves only along the strip, by the cursor's travel since the last event: from x 120 to
  // 135 shifts it by 15.
  CRect r = m_rect;
  if (m_strip->IsVertical()) r.OffsetRect(0, pt.y - m_lastPoint.y);
  else r.OffsetRect(pt.x - m_lastPoint.x, 0);
  Move(r);
  BringToTop();
  m_lastPoint = pt;
  m_strip->ReorderWhileDragging(this, pt);
  m_moved = true;
}

win::HWND SBrowserTab::GetHost() const {
  SHostWnd* host = m_strip ? m_strip->GetHostWnd() : nullptr;
  return host ? host->GetHwnd() : nullptr;
}

// Pages carry their tab's identity as window id, so the page is found through the strip of the
// last drag even though the tab no longer belongs to it.
SWindow* SBrowserTab::PageLeftBehind() const {
  SBrowserTabCtrl* left = LeftStrip();
  return left ? left->GetPageById(m_id) : nullptr;
}

void SBrowserTab::Detach() {
  if (!m_strip) return;
  SBrowserTabCtrl* strip = m_strip;
  // Both are noted before RemoveTab clears m_strip. The weak token tells LeftStrip later whether
  // the pointer may still be used.
  m_leftStrip = strip;
  m_leftAlive = strip->m_alive;
  // The hook runs while the tab still has its strip and position; RemoveTab then hands the tab to
  // m_detached and selects a neighbour if it was the selected one.
  if (strip->onTabLeft) strip->onTabLeft(this);
  strip->RemoveTab(this, false);
  // An emptied window of its own goes out of sight; a pane inside another window keeps its
  // place, so a tab can be dropped back on it.
  SHostWnd* host = strip->GetHostWnd();
  if (strip->GetTabCount() == 0 && host && host->GetHwnd() &&
      !(win::GetWindowLongPtr(host->GetHwnd(), win::GWL_STYLE) & win::WS_CHILD))
    win::ShowWindow(host->GetHwnd(), win::SW_HIDE);
}

// Does nothing when the old strip is gone, still holds tabs, or has the tab back.
void SBrowserTab::ClosePrevHostIfEmpty() {
  SBrowserTabCtrl* left = LeftStrip();
  if (left && left != m_strip && left->GetTabCount() == 0 && left->onNoTabsLeft) left->onNoTabsLeft();
}

void SBrowserTab::TearOff() {
  // Strip and index are copied first, because Detach sets m_strip to null and m_position to -1.
  SBrowserTabCtrl* strip = m_strip;
  const int index = m_position;
  TabDragRecord record{this, m_grabOffset.x, m_grabOffset.y, m_snapshot, index, strip->GetTearOffHandler()};
  ReleaseCapture();
  // The press ends here, since UpdateChildrenPosition would skip a pressed and moved tab when it
  // is put into a strip again.
  m_pressed = false;
  m_moved = false;
  m_animator.Stop();
  Detach();
  StartTabDrag(record);
  // InsertExistingTab sets m_strip, so a strip at this point means the drag found a taker.
  if (m_strip) return;
  // Nobody took it: back in its place, so that neither the tab nor its page is lost.
  if (SBrowserTabCtrl* left = LeftStrip()) left->InsertExistingTab(this, left->GetPageById(m_id), index, IsClosable());
}

void SBrowserTab::OnLButtonUp(CPoint pt, unsigned flags) {
  SWindow::OnLButtonUp(pt, flags);
  ReleaseCapture();
  // Must come before UpdateChildrenPosition below, which leaves a pressed and moved tab where the
  // cursor put it.
  m_pressed = false;
  if (m_strip && this == m_strip->m_newButton) {
    // Releasing outside the button cancels the click.
    if (m_rect.PtInRect(pt)) {
      // Inserting re-lays the strip out; do it once this input is done.
      SBrowserTabCtrl* strip = m_strip;
      // The token expires with the strip, so a posted call that runs after the strip's end does
      // nothing.
      web::PostToUi([strip, alive = std::weak_ptr<bool>(strip->m_alive)] {
        if (!alive.expired()) strip->InsertTab(L"web_new_tab", SBrowserTabCtrl::kNewTabUrl, -1, true, true);
      });
    }
    return;
  }
  if (m_strip && m_moved) m_strip->UpdateChildrenPosition();  // slides back into its slot
  m_moved = false;
}

void SBrowserTab::OnMouseLeave() {
  SWindow::OnMouseLeave();
  if (m_strip && !m_pressed) m_strip->UpdateChildrenPosition();
}

void SBrowserTab::OnStateChanged(uint32_t oldState, uint32_t newState) {
  SWindow::OnStateChanged(oldState, newState);
  if (SWindow* close = FindChildByName("close", 1)) close->SetVisible(newState != WndState_Normal, true);
}

// ---- SBrowserTabCtrl ---------------------------------------------------------------------------

SBrowserTabCtrl::~SBrowserTabCtrl() {
  *m_alive = false;
  // The drop target was built on this strip, so it goes while the strip's other members still
  // exist.
  m_dropTarget.reset();
  if (m_inTimeline) STimeline::Get().UnregisterHandler(this);
}

HRESULT SBrowserTabCtrl::OnAttribute(const std::string& lname, const std::string& value, bool loading) {
  if (lname == "tabdesiredsize") {
    int v = 0;
    if (!ParseInt(value, &v)) return E_INVALIDARG;
    m_tabLength = v;
    RequestRelayout();
    return S_OK;
  }
  if (lname == "enabledrag") {
    if (!ParseInt(value, &m_enableDrag)) return E_INVALIDARG;
    return S_FALSE;
  }
  if (lname == "tabalign") {
    if (value == "vertical") m_vertical = true;
    else if (value == "horizontal") m_vertical = false;
    else return E_INVALIDARG;
    RequestRelayout();
    return S_OK;
  }
  return SWindow::OnAttribute(lname, value, loading);
}

// A style the layout does not define is an empty node without attributes, so the window is left as
// it is.
void SBrowserTabCtrl::ApplyStyle(SWindow* wnd, const char* style) const {
  pugi::xml_node node = m_styles.child("styles").child(style);
  for (pugi::xml_attribute a : node.attributes()) wnd->SetAttribute(a.name(), a.value(), true);
}

// Builds the tab and its children from the stored styles but does not add it to m_tabs; the caller
// does that and keeps the numbering right.
SBrowserTab* SBrowserTabCtrl::MakeTab(bool closable, int position, bool named) {
  (void)named;
  auto* tab = new SBrowserTab;
  tab->m_strip = this;
  tab->m_closable = closable ? 1 : 0;
  tab->m_position = position;
  InsertChild(tab);
  ApplyStyle(tab, "tabStyle");
  pugi::xml_node styles = m_styles.child("styles");
  if (styles.child("titleStyle")) {
    SWindow* title = SApplication::Get().GetFactory().CreateWindow("text");
    title->SetName("Title");
    title->SetAttribute("msgTransparent", "1", true);  // a click on the title is a click on the tab
    tab->InsertChild(title);
    ApplyStyle(title, "titleStyle");
  }
  tab->m_snapshot = new SPrintWindow;
  tab->InsertChild(tab->m_snapshot);
  if (closable) AddCloseButton(tab);
  return tab;
}

void SBrowserTabCtrl::AddCloseButton(SBrowserTab* tab) const {
  // An existing button is kept, so InsertExistingTab can call this for a tab that arrives with its
  // own.
  if (!m_styles.child("styles").child("closeBtnStyle") || tab->FindChildByName("closeBtn", 1)) return;
  SWindow* button = SApplication::Get().GetFactory().CreateWindow("imgbtn");
  button->SetName("closeBtn");
  tab->InsertChild(button);
  ApplyStyle(button, "closeBtnStyle");
  button->SubscribeEvent(EVT_CMD, [tab](EventArgs* e) {
    e->bubbleUp = false;
    if (tab->m_strip) tab->m_strip->OnCloseButton(tab);  // the strip it is in now
    return true;
  });
}

bool SBrowserTabCtrl::CreateChildrenFromXml(const pugi::xml_node& node) {
  // The styles are copied into the strip's own document because InsertTab needs them for tabs made
  // long after the layout was read.
  pugi::xml_node styles = m_styles.append_child("styles");
  for (const char* name : {"tabStyle", "titleStyle", "closeBtnStyle"}) {
    if (pugi::xml_node s = node.child(name)) styles.append_copy(s);
  }
  // Tabs from the layout raise no event and none of them is selected. One without "allowClose" is
  // closable; a value of 0 makes it not closable.
  for (pugi::xml_node t : node.child("tabs").children("BrowserTab")) {
    const bool closable = t.attribute("allowClose").empty() ? true : t.attribute("allowClose").as_int() != 0;
    SBrowserTab* tab = MakeTab(closable, GetTabCount(), false);
    m_tabs.push_back(tab);
    tab->InitFromXml(t);
  }
  if (pugi::xml_node style = node.child("newBtnStyle")) {
    // The new-tab button is a tab object kept outside m_tabs, so counts, lookups and selection do
    // not see it, though it uses up one identity.
    m_newButton = new SBrowserTab;
    m_newButton->m_strip = this;
    m_newButton->m_position = -1;
    InsertChild(m_newButton);
    for (pugi::xml_attribute a : style.attributes()) m_newButton->SetAttribute(a.name(), a.value(), true);
  }
  return true;
}

// Keeps m_position equal to the tab's index in m_tabs; selection and dragging rely on it, so it
// must follow each insertion or removal.
void SBrowserTabCtrl::Renumber() {
  for (size_t i = 0; i < m_tabs.size(); ++i) m_tabs[i]->m_position = static_cast<int>(i);
}

// A new tab starts right behind its predecessor's present place: with that one at 0 to 200 and a
// length of 200, it starts at 200 to 400. The first position starts at the edge of the client
// area.
CRect SBrowserTabCtrl::StartRect(int position) const {
  if (position > 0 && position - 1 < GetTabCount()) {
    CRect prev = m_tabs[position - 1]->GetWindowRect();
    if (m_vertical) return CRect(prev.left, prev.bottom, prev.right, prev.bottom + m_tabLength);
    return CRect(prev.right, prev.top, prev.right + m_tabLength, prev.bottom);
  }
  CRect rc = GetClientRect();
  if (m_vertical) return CRect(rc.left, rc.top, rc.right, rc.top + m_tabLength);
  return CRect(rc.left, rc.top, rc.left + m_tabLength, rc.bottom);
}

// A position outside 0 to the count means the end. The result is 1, not the position.
int SBrowserTabCtrl::InsertTab(const std::wstring& title, const std::wstring& url, int position, bool closable,
                               bool select) {
  if (position < 0 || position > GetTabCount()) position = GetTabCount();
  SBrowserTab* tab = MakeTab(closable, position, true);
  tab->m_url = url;
  m_tabs.insert(m_tabs.begin() + position, tab);
  Renumber();
  if (!title.empty()) tab->SetTitle(title);
  // Placed at once, without a slide; the layout that follows animates from here to the final slot.
  tab->Move(StartRect(position));
  UpdateChildrenPosition();
  // Raised before the selection, so the owner can have a page ready when the selection event
  // comes.
  EventBrowserTabNew evt(this, tab, position, title, url);
  FireEvent(evt);
  if (select) SetCurSel(position, true);
  return 1;
}

SBrowserTab* SBrowserTabCtrl::GetTab(int position) const {
  return position >= 0 && position < GetTabCount() ? m_tabs[position] : nullptr;
}

void SBrowserTabCtrl::CloseTab(int position) {
  SBrowserTab* tab = GetTab(position);
  if (!tab) return;
  // Raised while the tab is still in the strip. RemoveTab looks the pointer up again, so a handler
  // that already removed the tab does no harm to the count.
  EventBrowserTabClose evt(this, tab, position, tab->GetId());
  FireEvent(evt);
  RemoveTab(tab, true);
}

void SBrowserTabCtrl::CloseAllTabs() {
  // Going from the end keeps the remaining positions valid. Closing the selected tab selects the
  // one before it, which raises a selection event as well.
  for (int i = GetTabCount() - 1; i >= 0; --i) CloseTab(i);
}

bool SBrowserTabCtrl::RemoveTab(SBrowserTab* tab, bool destroy) {
  auto it = std::find(m_tabs.begin(), m_tabs.end(), tab);
  if (it == m_tabs.end()) return false;
  const int p = static_cast<int>(it - m_tabs.begin());
  m_tabs.erase(it);
  Renumber();
  if (tab == m_selected) {
    // Cleared before SetCurSel. If the first tab goes, it still says position 0, and SetCurSel(0)
    // would take the new first tab for already selected and return.
    m_selected = nullptr;
    // Removing position 2 selects 1; removing 0 selects the new first tab. An emptied strip has no
    // selection and raises no event for it.
    if (p - 1 >= 0) SetCurSel(p - 1, true);
    else if (!m_tabs.empty()) SetCurSel(0, true);
  }
  if (destroy) {
    DestroyChild(tab);
  } else {
    RemoveChild(tab);
    tab->m_strip = nullptr;
    tab->m_position = -1;
    // The strip owns the tab from here on. A tab still held from an earlier drag is deleted by the
    // reset.
    m_detached.reset(tab);
  }
  UpdateChildrenPosition();
  return true;
}

// A negative position clears the selection. The result is the position now selected, -1 for none,
// or the count when the position was too large.
int SBrowserTabCtrl::SetCurSel(int position, bool notify) {
  if (position >= GetTabCount()) return GetTabCount();
  if (position < 0) position = -1;
  const int old = m_selected ? m_selected->m_position : -1;
  if (position == old) return position;
  if (m_selected) m_selected->ModifyState(0, WndState_Check);
  m_selected = nullptr;
  if (position != -1) {
    m_selected = m_tabs[position];
    m_selected->ModifyState(WndState_Check, 0);
  }
  // The new selection is in place before the event, so a handler calling GetCurSel gets the new
  // position. Selecting the same tab again raises nothing.
  if (notify) {
    EventBrowserTabSelChanged evt(this, old, position);
    FireEvent(evt);
  }
  return position;
}

int SBrowserTabCtrl::GetCurSel() const { return m_selected ? m_selected->m_position : -1; }

int SBrowserTabCtrl::GetTabId(int position) const {
  SBrowserTab* tab = GetTab(position);
  return tab ? tab->GetId() : 0;
}

int SBrowserTabCtrl::IndexOfId(int id) const {
  for (size_t i = 0; i < m_tabs.size(); ++i)
    if (m_tabs[i]->GetId() == id) return static_cast<int>(i);
  return -1;
}

bool SBrowserTabCtrl::SetTabTitle(int id, const std::wstring& title) {
  SBrowserTab* found = nullptr;
  for (auto it = m_tabs.rbegin(); it != m_tabs.rend() && !found; ++it)
    if ((*it)->GetId() == id) found = *it;
  // A tab in the middle of a drag is in no strip's list, so the held one is tried too, provided
  // this strip has a selection. An empty title changes nothing but still counts as found.
  if (!found && m_detached && m_detached->GetId() == id && m_selected) found = m_detached.get();
  if (!found) return false;
  if (!title.empty()) found->SetTitle(title);
  return true;
}

SWindow* SBrowserTabCtrl::GetPageById(int id) const {
  // 0 is GetTabId's answer for no tab, so it must not match a page whose window id happens to be
  // 0.
  if (!m_pages || id == 0) return nullptr;
  for (int i = m_pages->GetItemCount() - 1; i >= 0; --i)
    if (m_pages->GetPage(i)->GetID() == id) return m_pages->GetPage(i);
  return nullptr;
}

// Accepts only a browser tab that is in no strip. The index is ignored: the tab goes to the front
// or the end.
bool SBrowserTabCtrl::TakeTab(IDragTab* dragged, int /*index*/, bool insertAfter) {
  auto* tab = dynamic_cast<SBrowserTab*>(dragged);
  if (!tab || tab->m_strip) return false;
  return InsertExistingTab(tab, tab->PageLeftBehind(), insertAfter ? -1 : 0, tab->IsClosable());
}

bool SBrowserTabCtrl::InsertExistingTab(SBrowserTab* tab, SWindow* page, int position, bool closable) {
  if (!tab || tab->m_strip) return false;
  // The strip it was dragged out of lets go of it.
  SBrowserTabCtrl* left = tab->LeftStrip();
  // release gives up ownership without deleting; otherwise the old strip's next detached tab, or
  // its end, would delete a tab that now lives here.
  if (left && left->m_detached.get() == tab) left->m_detached.release();
  if (m_detached.get() == tab) m_detached.release();
  InsertChild(tab);
  tab->m_strip = this;
  if (position < 0 || position > GetTabCount()) position = GetTabCount();
  tab->m_closable = closable ? 1 : 0;
  if (closable) AddCloseButton(tab);
  m_tabs.insert(m_tabs.begin() + position, tab);
  Renumber();
  tab->Move(StartRect(position));
  UpdateChildrenPosition();
  // A page already in this container stays where it is, as when a tab returns to its own strip.
  const bool pageMoved = page && m_pages && page->GetParent() != m_pages;
  if (pageMoved) {
    if (auto* old = dynamic_cast<SRelTabCtrl*>(page->GetParent())) old->RemovePage(page);
    m_pages->InsertPage(page, -1);
  }
  // Runs once the page is in place and before the selection event, so the owner knows the tab when
  // it is selected.
  if (onTabArrived) onTabArrived(tab, pageMoved);
  SetCurSel(position, true);
  return true;
}

void SBrowserTabCtrl::OnCloseButton(SBrowserTab* tab) {
  // The button belongs to the tab: the tab goes once the click is done.
  const int id = tab->GetId();
  // The identity is captured instead of the tab, which may be gone or in another strip when this
  // runs; IndexOfId then gives -1 and nothing happens.
  web::PostToUi([this, id, alive = std::weak_ptr<bool>(m_alive)] {
    if (alive.expired()) return;
    const int position = IndexOfId(id);
    SBrowserTab* gone = GetTab(position);
    if (!gone) return;
    RemoveTab(gone, true);
    // Unlike CloseTab, the event follows the removal, so it carries a null tab and the position
    // the tab had.
    EventBrowserTabClose evt(this, nullptr, position, id);
    FireEvent(evt);
  });
}

void SBrowserTabCtrl::OnTabClicked(SBrowserTab* tab) { SetCurSel(tab->m_position, true); }

void SBrowserTabCtrl::UpdateChildrenPosition() {
  m_layoutDirty = false;
  const CRect rc = GetClientRect();
  CSize button;
  if (m_newButton) button = m_newButton->GetDesiredSize(rc.Width(), rc.Height());
  const int count = GetTabCount();
  const int available = m_vertical ? rc.Height() - button.cy : rc.Width() - button.cx;
  // Tabs keep their wished length while they fit and otherwise share the space. With 960
  // available, 3 tabs of 200 stay at 200 and 6 shrink to 160. The count test also prevents a
  // division by zero.
  const int length =
      (count == 0 || static_cast<long long>(count) * m_tabLength < available) ? m_tabLength : available / count;
  int at = m_vertical ? rc.top : rc.left;
  for (SBrowserTab* tab : m_tabs) {
    if (tab->m_pressed && tab->m_moved) {  // the dragged tab follows the cursor
      // Its slot stays empty, so the neighbours do not close the gap under the dragged tab.
      at += length;
      continue;
    }
    tab->MoveTo(m_vertical ? CRect(rc.left, at, rc.right, at + length) : CRect(at, rc.top, at + length, rc.bottom));
    at += length;
  }
  if (m_newButton) {
    const CPoint tl = m_vertical ? CPoint(rc.left, at) : CPoint(at + 1, rc.top);
    m_newButton->MoveTo(CRect(tl.x, tl.y, tl.x + button.cx, tl.y + button.cy));
  }
}

void SBrowserTabCtrl::ReorderWhileDragging(SBrowserTab* dragged, CPoint cursor) {
  // Loops over a copy because the swap below writes to m_tabs.
  for (SBrowserTab* other : std::vector<SBrowserTab*>(m_tabs)) {
    if (other == dragged) continue;
    const CRect r = other->GetWindowRect();
    const CPoint c = r.CenterPoint();
    // The cursor must lie between the neighbour's centre and its right or bottom edge. For one at
    // 200 to 400 the centre is 300, so a cursor at 310 swaps them; a neighbour behind the dragged
    // tab then moves to 0 to 200.
    const bool passed = m_vertical ? (c.y <= cursor.y && cursor.y <= r.bottom) : (c.x <= cursor.x && cursor.x <= r.right);
    if (!passed) continue;
    const int step = m_vertical ? r.Height() : r.Width();
    const int dir = other->m_position < dragged->m_position ? 1 : -1;
    CRect moved = r;
    if (m_vertical) moved.OffsetRect(0, dir * step);
    else moved.OffsetRect(dir * step, 0);
    other->m_animator.Stop();
    other->Move(moved);
    // Exchanging the positions and writing both slots keeps index and m_position equal without
    // Renumber. The selection is a pointer, so it stays with its tab.
    std::swap(other->m_position, dragged->m_position);
    m_tabs[other->m_position] = other;
    m_tabs[dragged->m_position] = dragged;
  }
}

void SBrowserTabCtrl::AnimationStarted() {
  // One registration serves all moving tabs of the strip.
  if (m_inTimeline) return;
  m_inTimeline = STimeline::Get().RegisterHandler(this);
}

void SBrowserTabCtrl::OnNextFrame() {
  bool busy = false;
  for (SBrowserTab* tab : m_tabs) {
    tab->m_animator.Update();
    busy = busy || tab->m_animator.IsBusy();
  }
  if (m_newButton) {
    m_newButton->m_animator.Update();
    busy = busy || m_newButton->m_animator.IsBusy();
  }
  // Tested only after each tab and the button have advanced, so the frame that ends the last slide
  // also ends the registration.
  if (!busy && m_inTimeline) {
    STimeline::Get().UnregisterHandler(this);
    m_inTimeline = false;
  }
}

void SBrowserTabCtrl::OnDestroy() {
  if (m_inTimeline) STimeline::Get().UnregisterHandler(this);
  // Cleared so that the destructor does not unregister a second time.
  m_inTimeline = false;
  SWindow::OnDestroy();
}

}  // namespace kit
