/*
 * Implements the base element of a user-interface tree: ownership of children, attributes, state,
 * layout, painting and input. XML goes through the factory: CreateChildrenFromXml links a new
 * child first, then InitFromXml feeds its attributes through SetAttribute to OnAttribute, and
 * FinishInit runs when the tree is built. Later changes set m_layoutDirty up the parent chain or
 * invalidate a rectangle, and both are reported to the container found by climbing the parents.
 * Layout comes back through Move, drawing through PaintTree. Because the container is found
 * through the parent links, an element must hand back focus and timers before it is unlinked.
 */
#include "platform/kit/SWindow.h"

#include <algorithm>
#include <cmath>

#include <pugixml.hpp>

#include "platform/kit/Events.h"
#include "platform/kit/IRenderTarget.h"
#include "platform/kit/ISwndContainer.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/SSkin.h"
#include "platform/kit/Text.h"
#include "platform/kit/UiDefExtras.h"
#include "platform/kit/layout/Layout.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"

namespace kit {

SWindow::SWindow() = default;

// Deletes the children without calling OnDestroy. That notice is sent by RemoveChild, while the
// element can still reach its container. The parent link is cleared before each delete, so code
// running in a child's destructor that climbs the tree stops at the child and does not enter this
// half-destroyed element.
SWindow::~SWindow() {
  for (SWindow* c : m_children) {
    c->m_parent = nullptr;
    delete c;
  }
  m_children.clear();
}

bool SWindow::IsClass(std::string_view name) const {
  if (EqualsNoCase(name, GetObjectClass())) return true;
  return SApplication::Get().GetFactory().IsKindOf(GetObjectClass(), name);
}

// ---- tree ---------------------------------------------------------------------------------

SWindow* SWindow::GetRoot() {
  SWindow* w = this;
  while (w->m_parent) w = w->m_parent;
  return w;
}

SWindow* SWindow::GetChild(int i) const {
  return i >= 0 && i < GetChildrenCount() ? m_children[static_cast<size_t>(i)] : nullptr;
}

int SWindow::IndexOfChild(const SWindow* child) const {
  auto it = std::find(m_children.begin(), m_children.end(), child);
  return it == m_children.end() ? -1 : static_cast<int>(it - m_children.begin());
}

// An element has one parent at a time, so it leaves the old one first, which also runs OnDestroy
// over its branch. The index counts after that removal: moving A within [A, B, C] to index 1 gives
// [B, A, C], and index 2 is then past the end and appends.
void SWindow::InsertChild(SWindow* child, int index) {
  if (!child) return;
  if (child->m_parent) child->m_parent->RemoveChild(child);
  child->m_parent = this;
  if (index < 0 || index >= GetChildrenCount()) m_children.push_back(child);
  else m_children.insert(m_children.begin() + index, child);
  RequestRelayout();
}

bool SWindow::RemoveChild(SWindow* child) {
  int i = IndexOfChild(child);
  if (i < 0) return false;
  // The notice must go out while the child is still linked: OnDestroy looks for the container
  // through the parent chain and would find none for an ordinary child after the next two steps.
  child->NotifyDestroyedTree();
  m_children.erase(m_children.begin() + i);
  child->m_parent = nullptr;
  RequestRelayout();
  return true;
}

// Deletes only what RemoveChild has just released, so null or another element's child gives false
// and stays untouched.
bool SWindow::DestroyChild(SWindow* child) {
  if (!RemoveChild(child)) return false;
  delete child;
  return true;
}

// Changes only the order in m_children, which PaintTree walks forwards and SwndFromPoint
// backwards. No layout is requested, just a repaint.
void SWindow::BringToTop() {
  if (!m_parent) return;
  auto& sib = m_parent->m_children;
  sib.erase(std::find(sib.begin(), sib.end(), this));
  sib.push_back(this);
  Invalidate();
}

void SWindow::SendToBack() {
  if (!m_parent) return;
  auto& sib = m_parent->m_children;
  sib.erase(std::find(sib.begin(), sib.end(), this));
  sib.insert(sib.begin(), this);
  Invalidate();
}

// Goes from the last child to the first, so no erase has to shift the others.
void SWindow::DestroyAllChildren() {
  while (!m_children.empty()) DestroyChild(m_children.back());
}

// Children are told before their parent, so the parent is still in place when their OnDestroy
// runs.
void SWindow::NotifyDestroyedTree() {
  for (SWindow* c : m_children) c->NotifyDestroyedTree();
  OnDestroy();
}

void SWindow::OnDestroy() {
  if (ISwndContainer* c = GetContainer()) c->OnWindowDestroyed(this);
}

// Checks all direct children before going into any of them, so a match nearer the top of a branch
// wins over a deeper one in an earlier sibling. The depth falls by one per level and stops at 0:
// with 1 the recursive calls return at once, while -1 goes to -2, -3 and so on and does not stop
// the search. An empty name finds nothing, as unnamed elements would all match it.
SWindow* SWindow::FindChildByName(std::string_view name, int deep) const {
  if (deep == 0 || name.empty()) return nullptr;
  for (SWindow* c : m_children)
    if (c->m_name == name) return c;
  for (SWindow* c : m_children)
    if (SWindow* f = c->FindChildByName(name, deep - 1)) return f;
  return nullptr;
}

SWindow* SWindow::FindChildByName(std::wstring_view name, int deep) const {
  return FindChildByName(std::string_view(WToUtf8(name)), deep);
}

// Searches in the same order as FindChildByName. There is no guard for 0, the id of elements that
// were given none, so looking up 0 returns the first of those.
SWindow* SWindow::FindChildByID(int id, int deep) const {
  if (deep == 0) return nullptr;
  for (SWindow* c : m_children)
    if (c->m_id == id) return c;
  for (SWindow* c : m_children)
    if (SWindow* f = c->FindChildByID(id, deep - 1)) return f;
  return nullptr;
}

// Malformed XML returns false before the tree is touched. The document node itself is passed on,
// so the top-level elements of the fragment become children of this element.
bool SWindow::CreateChildren(std::string_view xml) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return false;
  CreateChildrenFromXml(doc);
  for (SWindow* c : m_children) c->FinishInit();
  RequestRelayout();
  return true;
}

// The nearest container at or above this element wins, so an element inside a list row gets the
// row's container and not the host window. Null means the branch is not attached.
ISwndContainer* SWindow::GetContainer() const {
  const SWindow* w = this;
  while (w) {
    if (w->m_container) return w->m_container;
    w = w->m_parent;
  }
  return nullptr;
}

SHostWnd* SWindow::GetHostWnd() const {
  ISwndContainer* c = GetContainer();
  while (c) {
    if (auto* h = dynamic_cast<SHostWnd*>(c)) return h;
    // A list row relays to its list, which lives in a host.
    SWindow* owner = c->GetOwnerWindow();
    // Continues from the element that owns this container, so nested lists are climbed one
    // container at a time. A container without an owner that is not a host ends the search with
    // null.
    c = owner ? owner->GetContainer() : nullptr;
  }
  return nullptr;
}

// ---- text ---------------------------------------------------------------------------------

std::wstring SWindow::GetWindowText(bool raw) const {
  return raw ? m_text : SApplication::Get().Translate(m_text);
}

void SWindow::SetWindowText(std::wstring_view text) {
  if (m_text == text) return;
  // Taken before m_text changes, because the comparison below is between the translated texts as
  // shown, not the raw ones.
  const std::wstring before = GetWindowText();
  m_text = text;
  OnTextSet();
  // Live data changes texts all the time: only an element sized by its text asks for a layout,
  // and only when the new text measures otherwise (a relayout repaints and remeasures its
  // ancestors' whole rows).
  if (SizeFollowsContent() && !MeasuresAlike(before, GetWindowText())) RequestRelayout();
  Invalidate();
}

bool SWindow::MeasuresAlike(const std::wstring& a, const std::wstring& b) const {
  // Empty texts take no room and some controls add their own margins around any text.
  if (a.empty() || b.empty() || WrapsText()) return a == b;
  const FontDesc& font = GetFont();
  return SApplication::Get().MeasureText(a, font) == SApplication::Get().MeasureText(b, font);
}

// Decides from the layout alone. A wrapped width or height follows the content; four position
// values fix all the edges, so the content has no say. Under a box parent only the size along the
// box counts, the height in a VBox and the width otherwise, and it follows the content when it is
// unset and no weight shares out the space.
bool SWindow::SizeFollowsContent() const {
  const LayoutParam& lp = m_layout;
  if (lp.width.kind == SizeSpec::Wrap || lp.height.kind == SizeSpec::Wrap) return true;
  if (lp.pos.size() == 4) return false;
  if (m_parent && m_parent->GetLayoutKind() != LayoutKind::Anchor) {
    const SizeSpec& main = m_parent->GetLayoutKind() == LayoutKind::VBox ? lp.height : lp.width;
    return main.kind == SizeSpec::Unset && lp.weight <= 0;
  }
  // In an anchor layout an element with a place but no size takes the size of its content.
  return lp.pos.size() == 2 && (lp.width.kind == SizeSpec::Unset || lp.height.kind == SizeSpec::Unset);
}

void SWindow::SetWindowText(std::string_view utf8) { SetWindowText(std::wstring_view(Utf8ToW(utf8))); }

std::wstring SWindow::GetToolTipText() const { return SApplication::Get().Translate(m_tip); }

// ---- attributes ---------------------------------------------------------------------------

HRESULT SWindow::SetAttribute(std::wstring_view name, std::wstring_view value, bool loading) {
  return SetAttribute(std::string_view(WToUtf8(name)), std::string_view(WToUtf8(value)), loading);
}

// OnAttribute gets a trimmed, lower-case name, which is also the key in m_attrs. Applied values
// are recorded as written. A malformed value is not recorded, so the previous one can still be
// read back. An unknown name is kept only while loading; set from code it returns E_FAIL and
// leaves no trace.
HRESULT SWindow::SetAttribute(std::string_view name, std::string_view value, bool loading) {
  std::string lname = ToLowerAscii(Trim(name));
  std::string v(value);
  HRESULT hr = OnAttribute(lname, v, loading);
  if (hr == S_OK || hr == S_FALSE) m_attrs[lname] = v;
  else if (hr == E_FAIL && loading) m_attrs[lname] = v;  // the program reads its own attributes
  if (hr == S_OK && !loading) Invalidate();
  return hr;
}

std::string SWindow::GetAttribute(std::string_view name) const {
  auto it = m_attrs.find(ToLowerAscii(name));
  return it == m_attrs.end() ? std::string() : it->second;
}

bool SWindow::HasAttribute(std::string_view name) const { return m_attrs.count(ToLowerAscii(name)) != 0; }

namespace {

// S_FALSE when the colour stays as it was: live values set their colours again with every
// refresh, and an element repaints only for a change.
HRESULT SetColor(std::optional<COLORREF>& slot, const std::string& v) {
  if (Trim(v).empty()) {
    if (!slot) return S_FALSE;
    slot.reset();
    return S_OK;
  }
  auto c = ParseColor(v);
  if (!c) return E_INVALIDARG;
  if (slot == *c) return S_FALSE;
  slot = *c;
  return S_OK;
}

// S_FALSE, as for colours, when the element keeps the skin it had: a symbol row sets its
// buttons' skins again whenever its prices change, and each time the row was measured again.
HRESULT SetSkin(std::shared_ptr<ISkinObj>& slot, const std::string& v) {
  if (Trim(v).empty()) {
    if (!slot) return S_FALSE;
    slot.reset();
    return S_OK;
  }
  SkinPtr s = SApplication::Get().GetSkin(v);
  if (!s) return E_INVALIDARG;
  // Compares the skin objects, not the names: two names that give the same object count as no
  // change.
  if (s == slot) return S_FALSE;
  slot = std::move(s);
  return S_OK;
}

}  // namespace

HRESULT SWindow::OnAttribute(const std::string& n, const std::string& v, bool loading) {
  // Asks the parent for the layout, since a new size or margin of this element can move its
  // siblings. While loading nothing is requested, because InsertChild has already marked the
  // branch before the attributes are applied.
  auto relayout = [&](HRESULT hr) {
    if (hr == S_OK && !loading) {
      if (m_parent) m_parent->RequestRelayout();
      else RequestRelayout();
    }
    return hr;
  };
  if (n == "name") { m_name = v; return S_FALSE; }
  if (n == "id") {
    auto i = ParseInt(v);
    if (!i) return E_INVALIDARG;
    m_id = *i;
    return S_FALSE;
  }
  // Stores the text directly, without OnTextSet or the measuring done by SetWindowText, so setting
  // this attribute from code asks for a layout each time.
  if (n == "text") { m_text = Utf8ToW(v); return relayout(S_OK); }
  if (n == "tip") { m_tip = Utf8ToW(v); return S_FALSE; }
  if (n == "minsize") {
    auto size = ParseSize(v);
    if (!size) return E_INVALIDARG;
    m_minSize = *size;
    ApplyMinSize();
    return S_FALSE;
  }
  if (n == "data") {
    auto i = ParseInt(v);
    if (!i) return E_INVALIDARG;
    m_userData = *i;
    return S_FALSE;
  }
  if (n == "visible" || n == "show") {
    SetVisible(ParseBool(v), false);
    return S_OK;
  }
  if (n == "display") { m_displayKeepsSpace = ParseBool(v); return S_FALSE; }
  if (n == "enable") { EnableWindow(ParseBool(v), false); return S_OK; }
  if (n == "checked" || n == "check") { SetCheck(ParseBool(v)); return S_OK; }
  if (n == "focusable") { m_focusable = ParseBool(v); return S_FALSE; }
  if (n == "msgtransparent") { m_msgTransparent = ParseBool(v); return S_FALSE; }
  if (n == "cursor") { m_cursor = ToLowerAscii(v); return S_FALSE; }
  if (n == "pos") {
    auto p = ParsePos(v);
    if (!p) return E_INVALIDARG;
    m_layout.pos = *p;
    return relayout(S_OK);
  }
  if (n == "size") {
    size_t comma = v.find(',');
    if (comma == std::string::npos) return E_INVALIDARG;
    // Both halves are parsed before either is stored, so one bad half leaves the old width and
    // height in place.
    auto w = ParseSizeSpec(v.substr(0, comma)), h = ParseSizeSpec(v.substr(comma + 1));
    if (!w || !h) return E_INVALIDARG;
    m_layout.width = *w;
    m_layout.height = *h;
    return relayout(S_OK);
  }
  if (n == "width" || n == "height") {
    auto s = ParseSizeSpec(v);
    if (!s) return E_INVALIDARG;
    (n == "width" ? m_layout.width : m_layout.height) = *s;
    return relayout(S_OK);
  }
  if (n == "weight") {
    auto d = ParseWeight(v);
    if (!d) return E_INVALIDARG;
    m_layout.weight = *d;
    return relayout(S_OK);
  }
  if (n == "optional") {
    const std::optional<int> rank = ParseInt(v);
    // A number is taken as the rank, with negatives raised to 0. Anything ParseInt turns down is
    // read as a boolean, so a true value gives rank 1 and a false one 0.
    m_layout.optional = rank ? std::max(0, *rank) : ParseBool(v) ? 1 : 0;
    return relayout(S_OK);
  }
  if (n == "margin" || n == "extend") {
    auto m = ParseLayoutMargin(v);
    if (!m) return E_INVALIDARG;
    m_layout.margin = *m;
    return relayout(S_OK);
  }
  if (n == "padding" || n == "inset") {
    auto m = ParseLayoutMargin(v);
    if (!m) return E_INVALIDARG;
    m_padding = *m;
    // The relayout below marks the parent and its ancestors but not this element. If the parent
    // then gives it the same rectangle, Move would skip the children, although the padding has
    // changed the room they get.
    m_layoutDirty = true;
    return relayout(S_OK);
  }
  if (n == "layout") {
    auto k = ParseLayoutKind(v);
    if (!k) return E_INVALIDARG;
    m_layoutKind = *k;
    return relayout(S_OK);
  }
  if (n == "interval") {
    auto i = ParseLayoutInterval(v);
    if (!i) return E_INVALIDARG;
    m_interval = *i;
    return relayout(S_OK);
  }
  if (n == "gravity") {
    auto g = ParseGravity(v);
    if (!g) return E_INVALIDARG;
    m_gravity = *g;
    return relayout(S_OK);
  }
  if (n == "colorbkgnd") return SetColor(m_crBkgnd, v);
  if (n == "colorborder") return SetColor(m_crBorder, v);
  if (n == "colortext") return SetColor(m_crText[0], v);
  if (n == "colortexthover") return SetColor(m_crText[1], v);
  if (n == "colortextpush") return SetColor(m_crText[2], v);
  if (n == "colortextdisable") return SetColor(m_crText[3], v);
  if (n == "border") {
    auto i = ParseInt(v);
    if (!i || *i < 0) return E_INVALIDARG;
    m_borderWidth = *i;
    return S_OK;
  }
  if (n == "font") {
    auto f = ParseFont(v, SApplication::Get().GetDefaultFont());
    if (!f) return E_INVALIDARG;
    // Without this test, every refresh that sets the same font again would cost a layout of the
    // parent.
    if (!loading && *f == m_font) return S_FALSE;  // set again with each refresh of live values
    m_font = *f;
    return relayout(S_OK);
  }
  if (n == "align") {
    std::string a = ToLowerAscii(Trim(v));
    // DT_LEFT is 0 in the Win32 flags, so 0 is a valid result and 0xFFFF marks an unknown word
    // instead. The old centre and right bits are cleared before the new one is set: going from
    // right to center must not leave both.
    uint32_t h = a == "center" ? DT_CENTER : a == "right" ? DT_RIGHT : a == "left" ? DT_LEFT : 0xFFFF;
    if (h == 0xFFFF) return E_INVALIDARG;
    m_textAlign = (m_textAlign & ~(DT_CENTER | DT_RIGHT)) | h;
    return S_OK;
  }
  if (n == "valign") {
    std::string a = ToLowerAscii(Trim(v));
    uint32_t f = a == "middle" || a == "center" ? DT_VCENTER : a == "bottom" ? DT_BOTTOM : a == "top" ? 0 : 0xFFFF;
    if (f == 0xFFFF) return E_INVALIDARG;
    m_textAlign = (m_textAlign & ~(DT_VCENTER | DT_BOTTOM)) | f;
    return S_OK;
  }
  if (n == "dotted") {
    m_textAlign = ParseBool(v) ? (m_textAlign | DT_END_ELLIPSIS) : (m_textAlign & ~DT_END_ELLIPSIS);
    return S_OK;
  }
  if (n == "multilines" || n == "wordbreak") {
    // Word breaking and single line exclude each other, so setting one clears the other. The
    // relayout follows because the text may now need a different height.
    if (ParseBool(v)) m_textAlign = (m_textAlign | DT_WORDBREAK) & ~DT_SINGLELINE;
    else m_textAlign = (m_textAlign | DT_SINGLELINE) & ~DT_WORDBREAK;
    return relayout(S_OK);
  }
  // This skin's size counts in GetDesiredSize, so a change asks for a layout. The background skin
  // below is not measured and needs just a repaint.
  if (n == "skin") return relayout(SetSkin(m_skin, v));
  if (n == "bgskin" || n == "bkgndskin" || n == "ncskin") return SetSkin(m_bgSkin, v);
  if (n == "class") return S_FALSE;  // applied by InitFromXml
  // These names are accepted and recorded for GetAttribute, but this class does nothing with them.
  if (n == "alpha" || n == "cache" || n == "float" || n == "sep" || n == "trackmouseevent" ||
      n == "clipclient" || n == "layeredwindow")
    return S_FALSE;
  return E_FAIL;
}

// Attributes are applied from general to specific, and a later value replaces an earlier one:
// first the defaults for the element's tag, then its class style, then the node's own attributes.
// All of them pass through SetAttribute, so values that came from a style can also be read back
// and looked up again on a theme change.
bool SWindow::InitFromXml(const pugi::xml_node& node) {
  // A style's own "name" names the style, not the element.
  auto apply = [this](const pugi::xml_node& n, bool isStyle) {
    for (pugi::xml_attribute a : n.attributes())
      if (!isStyle || !EqualsNoCase(a.name(), "name")) SetAttribute(a.name(), a.value(), true);
  };
  apply(SApplication::Get().GetObjAttr(GetObjectClass()), true);
  std::string cls = node.attribute("class").as_string();
  if (!cls.empty()) apply(SApplication::Get().GetStyle(cls), true);
  apply(node, false);
  // Inline text of <text>Hello</text> is the element's text.
  if (node.attribute("text").empty()) {
    std::string inner = node.text().as_string();
    if (!Trim(inner).empty()) m_text = Utf8ToW(Trim(inner));
  }
  CreateChildrenFromXml(node);
  return true;
}

bool SWindow::CreateChildrenFromXml(const pugi::xml_node& node) {
  for (pugi::xml_node c : node.children()) {
    if (c.type() != pugi::node_element) continue;
    SWindow* child = SApplication::Get().GetFactory().CreateWindow(c.name());
    if (!child) continue;  // unknown tags (and data nodes such as "params") are not elements
    // Linked before its attributes are read, so that attribute code can already reach the parent
    // and the container. The child's own children are created inside InitFromXml, so the tree
    // grows from the top down.
    InsertChild(child);
    child->InitFromXml(c);
  }
  return true;
}

void SWindow::FinishInit() {
  for (SWindow* c : m_children) c->FinishInit();
  OnInitFinished();
}

// ---- state --------------------------------------------------------------------------------

bool SWindow::IsVisible(bool checkParent) const {
  if (!m_visible) return false;
  return !checkParent || !m_parent || m_parent->IsVisible(true);
}

// Goes through the whole branch, including children whose own flag is off, since the visibility of
// their ancestors has changed for them too.
static void NotifyVisibility(SWindow* w) {
  w->OnVisibilityChanged();
  for (int i = 0; i < w->GetChildrenCount(); ++i) NotifyVisibility(w->GetChild(i));
}

void SWindow::SetVisible(bool visible, bool update) {
  if (m_visible == visible) return;
  if (!visible) {
    // Hiding a branch that holds the focus or the capture hands them back.
    if (ISwndContainer* c = GetContainer()) {
      // Climbs from the focused element, so focus held anywhere below this element is found as
      // well as its own. The capture is handled the same way.
      for (SWindow* f = c->GetFocus(); f; f = f->m_parent)
        if (f == this) { c->OnSetFocus(nullptr); break; }
      for (SWindow* f = c->GetCapture(); f; f = f->m_parent)
        if (f == this) { c->OnSetCapture(nullptr); break; }
    }
    // Must come before m_visible is cleared: InvalidateRect ignores a hidden element, and the area
    // it leaves would not be repainted.
    Invalidate();
  }
  m_visible = visible;
  if (visible) m_state &= ~WndState_Invisible;
  else m_state |= WndState_Invisible;
  // A hidden element normally gives up its place, so the siblings have to be laid out again. With
  // "display" set it keeps its room and nothing around it moves.
  if (!m_displayKeepsSpace && m_parent) m_parent->RequestRelayout();
  if (visible) {
    RequestRelayout();
    Invalidate();
  }
  NotifyVisibility(this);
  // "Update": repaint now instead of at the next paint message.
  if (update)
    if (SHostWnd* host = GetHostWnd()) host->UpdateWindowNow();
}

bool SWindow::IsDisabled(bool checkParent) const {
  if (m_state & WndState_Disable) return true;
  return checkParent && m_parent && m_parent->IsDisabled(true);
}

void SWindow::EnableWindow(bool enable, bool update) {
  ModifyState(enable ? 0 : WndState_Disable, enable ? WndState_Disable : 0, update);
  if (!enable && IsFocused()) KillFocus();
}

void SWindow::SetCheck(bool check) {
  ModifyState(check ? WndState_Check : 0, check ? 0 : WndState_Check);
}

uint32_t SWindow::ModifyState(uint32_t add, uint32_t remove, bool update) {
  uint32_t old = m_state;
  // Bits are removed first and then added, so a bit named in both ends up set. OnStateChanged runs
  // with the new state already stored, and when nothing changed there is neither a notice nor a
  // repaint.
  m_state = (m_state & ~remove) | add;
  if (old != m_state) {
    OnStateChanged(old, m_state);
    if (update) Invalidate();
  }
  return old;
}

void SWindow::UpdateNow() {
  if (SHostWnd* host = GetHostWnd()) host->UpdateWindowNow();
}

void SWindow::OnStateChanged(uint32_t oldState, uint32_t newState) {
  // The exclusive or leaves just the bits that differ, so hover and push changes fire nothing.
  // With bubbling off, the event reaches this element's own subscribers and not the container.
  if ((oldState ^ newState) & (WndState_Check | WndState_Disable)) {
    EventStateChanged evt(this, oldState, newState);
    evt.bubbleUp = false;
    FireEvent(evt);
  }
}

// Disabled wins over pushed, and pushed over hover. Only the element's own bits count here, so a
// disabled ancestor does not change the frame.
int SWindow::StateIndex() const {
  if (m_state & WndState_Disable) return 3;
  if (m_state & WndState_PushDown) return 2;
  if (m_state & WndState_Hover) return 1;
  return 0;
}

bool SWindow::IsFocusable() const { return m_focusable && IsVisible(true) && !IsDisabled(true); }

bool SWindow::IsFocused() const {
  ISwndContainer* c = GetContainer();
  return c && c->GetFocus() == this;
}

void SWindow::SetFocus() {
  if (ISwndContainer* c = GetContainer()) c->OnSetFocus(this);
}

void SWindow::KillFocus() {
  ISwndContainer* c = GetContainer();
  // Gives up the focus only if this element holds it, so a late call cannot take it from another
  // one. ReleaseCapture follows the same rule.
  if (c && c->GetFocus() == this) c->OnSetFocus(nullptr);
}

void SWindow::SetCapture() {
  if (ISwndContainer* c = GetContainer()) c->OnSetCapture(this);
}

void SWindow::ReleaseCapture() {
  ISwndContainer* c = GetContainer();
  if (c && c->GetCapture() == this) c->OnSetCapture(nullptr);
}

// ---- layout -------------------------------------------------------------------------------

CRect SWindow::GetClientRect() const {
  CRect rc = m_rect;
  rc.DeflateRect(m_padding);
  // Padding larger than the element would turn the rectangle inside out. With edges 0 and 10 and a
  // padding of 8 on both sides, left becomes 8 and right 2; right is then raised to 8, for a width
  // of 0.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

void SWindow::Move(const CRect& rc) {
  // True for a pure move as well as for a new size. Rectangles are in host coordinates, so the
  // children must be placed again even when only the position changed. The area is invalidated
  // before and after, to repaint both the old place and the new one.
  bool sized = rc.Size() != m_rect.Size() || rc != m_rect;
  if (sized) Invalidate();
  m_rect = rc;
  if (sized) OnSize();
  if (sized || m_layoutDirty) UpdateChildrenPosition();
  m_layoutDirty = false;
  if (sized) Invalidate();
}

void SWindow::UpdateChildrenPosition() {
  LayoutChildren(this);
  m_layoutDirty = false;
}

void SWindow::RequestRelayout() {
  // Ancestors are marked too, so that a layout pass from the root reaches this element.
  for (SWindow* w = this; w; w = w->m_container ? nullptr : w->m_parent) w->m_layoutDirty = true;
  // The marking above stops at the first element with a container of its own, such as a list row's
  // root. From there it is up to that container to carry the request further.
  if (ISwndContainer* c = GetContainer()) c->OnRelayout(this);
}

namespace {

// The room a text takes in units as the host's display draws it: at a scale above 100 % the
// glyphs of the larger font are wider than the small ones scaled, so the measure is taken there.
CSize MeasureAtScale(const std::wstring& text, const FontDesc& font, SHostWnd* host) {
  // The display's scale: the back buffer learns it only at the first paint, after the layout.
  const int scale = host && host->GetHwnd() ? win::GetDisplayScale(host->GetHwnd()) : 100;
  if (scale == 100) return SApplication::Get().MeasureText(text, font);
  FontDesc dev = font;
  // The font is enlarged to device size before measuring: at 150 %, size 12 becomes 18. A size of
  // 0 or less counts as 12.
  dev.size = static_cast<int>(std::lround((font.size > 0 ? font.size : 12) * scale / 100.0));
  const CSize px = SApplication::Get().MeasureText(text, dev);
  // Rounds up, so the text does not lose part of its last pixel: 100 pixels at 150 % are 66.7
  // units and become 67.
  auto up = [scale](int v) { return static_cast<int>(std::ceil(v * 100.0 / scale)); };
  return CSize(up(px.cx), up(px.cy));
}

}  // namespace

// Each fixed dimension is taken from the layout, and with both fixed nothing is measured.
// Otherwise the content is the larger of children, text and skin in each direction, plus the
// padding: a text of 40 x 16 on a skin of 24 x 24 gives 40 x 24, and 48 x 32 with a padding of 4
// on every side.
CSize SWindow::GetDesiredSize(int maxWidth, int maxHeight) {
  CSize sz;
  const bool fixedW = m_layout.width.kind == SizeSpec::Fixed, fixedH = m_layout.height.kind == SizeSpec::Fixed;
  if (fixedW) sz.cx = m_layout.width.value;
  if (fixedH) sz.cy = m_layout.height.value;
  if (fixedW && fixedH) return sz;
  CSize content;
  // Children that take space size the element; else its own text does (a hidden guide or mark
  // inside a labelled button must not shrink the button to nothing).
  const bool childrenTakeSpace = std::any_of(m_children.begin(), m_children.end(),
                                             [](SWindow* c) { return c->IsVisible() || c->KeepsSpaceWhenHidden(); });
  if (childrenTakeSpace) {
    // Children wrap within the room left inside the padding.
    const int inner = maxWidth >= 0 ? std::max(0, maxWidth - m_padding.left - m_padding.right) : maxWidth;
    content = MeasureChildren(this, inner, maxHeight);
  }
  // Children placed by position lie over the element's own text (a guide anchor over a tab's
  // title): the text still needs its room.
  if (!childrenTakeSpace || m_layoutKind == LayoutKind::Anchor) {
    std::wstring text = GetWindowText();
    if (!text.empty()) {
      const CSize t = MeasureAtScale(text, GetFont(), GetHostWnd());
      content.cx = std::max(content.cx, t.cx);
      content.cy = std::max(content.cy, t.cy);
    }
  }
  if (m_skin) {
    CSize s = m_skin->GetSkinSize();
    content.cx = std::max(content.cx, s.cx);
    content.cy = std::max(content.cy, s.cy);
  }
  content.cx += m_padding.left + m_padding.right;
  content.cy += m_padding.top + m_padding.bottom;
  if (!fixedW) sz.cx = content.cx;
  if (!fixedH) sz.cy = content.cy;
  return sz;
}

SWindow* SWindow::SwndFromPoint(CPoint pt, bool includeDisabled) {
  if (!m_visible || !m_rect.PtInRect(pt)) return nullptr;
  // Walks backwards because later children are painted over earlier ones. A message-transparent
  // child is skipped with its whole branch, and the point then falls to a sibling beneath it or to
  // this element. Children reaching outside this rectangle are not hit there, as the point was
  // tested against it first.
  for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
    SWindow* c = *it;
    if (!c->m_visible || c->m_msgTransparent) continue;
    if (SWindow* hit = c->SwndFromPoint(pt, includeDisabled)) return hit;
  }
  return this;
}

// ---- painting -----------------------------------------------------------------------------

void SWindow::Invalidate() { InvalidateRect(m_rect); }

void SWindow::InvalidateRect(const CRect& rc) {
  if (!m_visible || rc.IsRectEmpty()) return;
  if (ISwndContainer* c = GetContainer()) c->OnInvalidateRect(rc);
}

void SWindow::PaintTree(IRenderTarget* rt, const CRect& clip) {
  if (!m_visible) return;
  CRect rc;
  // The narrowed clip is handed down, so children are cut off at the edges of all their ancestors,
  // and a branch outside the clip is not painted at all.
  rc.IntersectRect(m_rect, clip);
  if (rc.IsRectEmpty()) return;
  rt->PushClipRect(rc);
  OnPaint(rt);
  for (SWindow* c : m_children) c->PaintTree(rt, rc);
  rt->PopClip();
}

void SWindow::DrawBackground(IRenderTarget* rt, const CRect& rc) {
  // A background skin replaces the background colour instead of being drawn over it. The border is
  // drawn in either case.
  if (m_bgSkin) m_bgSkin->Draw(rt, rc, StateIndex());
  else if (m_crBkgnd) rt->FillSolidRect(rc, *m_crBkgnd);
  if (m_crBorder && m_borderWidth == 0) rt->DrawRectangle(rc, *m_crBorder);
  else if (m_crBorder) rt->DrawRectangle(rc, *m_crBorder, m_borderWidth);
}

void SWindow::OnPaint(IRenderTarget* rt) {
  DrawBackground(rt, m_rect);
  // With a background skin set, this skin is not drawn here, though GetDesiredSize still counts
  // its size.
  if (m_skin && !m_bgSkin) m_skin->Draw(rt, m_rect, StateIndex());
  std::wstring text = GetWindowText();
  if (!text.empty()) DrawTextIn(rt, text, GetClientRect());
}

COLORREF SWindow::GetTextColor() const {
  int i = StateIndex();
  // The bound matters because StateIndex is virtual and a subclass may have more frames than the
  // four colours kept here. Without a colour for the state, a disabled element asks its skin, then
  // the normal colour is used, and finally the theme's default, which is the grey one if an
  // ancestor is disabled too.
  if (i < 4 && m_crText[i]) return *m_crText[i];
  if (const ISkinObj* face = m_skin ? m_skin.get() : m_bgSkin.get(); i == 3 && face && face->GetDisabledTextColor())
    return *face->GetDisabledTextColor();
  if (m_crText[0]) return *m_crText[0];
  auto def = SApplication::Get().GetNamedColor(IsDisabled(true) ? "defTextGray" : "defText");
  return def.value_or(RGBA(0, 0, 0));
}

const FontDesc& SWindow::GetFont() const { return m_font ? *m_font : SApplication::Get().GetDefaultFont(); }

void SWindow::DrawTextIn(IRenderTarget* rt, const std::wstring& text, const CRect& rc) {
  rt->DrawText(text, rc, m_textAlign, GetFont(), GetTextColor());
}

// ---- events -------------------------------------------------------------------------------

bool SWindow::FireEvent(EventArgs& evt) {
  if (!evt.sender) evt.sender = this;
  // An event passed on for another element keeps the id and name of its real sender.
  if (evt.sender == this) {
    evt.idFrom = m_id;
    evt.nameFrom = m_name;
  }
  m_events.Fire(evt);
  // Read after the element's subscribers have run, so a handler can clear the flag to keep the
  // event from the container. A container that handles it adds to the same count that decides the
  // return value.
  if (evt.bubbleUp)
    if (ISwndContainer* c = GetContainer()) {
      if (c->OnFireEvent(evt)) ++evt.handled;
    }
  return evt.handled > 0;
}

bool SWindow::FireCommand() {
  EventCmd evt(this);
  return FireEvent(evt);
}

win::LRESULT SWindow::SSendMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp, bool* handled) {
  win::LRESULT result = 0;
  // The program's handler goes first, and returning true keeps the built-in handling from running.
  // Whatever it wrote to the result is returned in both cases.
  bool done = m_msgHandler && m_msgHandler(msg, wp, lp, result);
  if (!done) {
    // Input forwarded by the program (a key typed elsewhere, a wheel over another window) is
    // handled as if it had come to this element.
    switch (msg) {
      case win::WM_CHAR: done = OnChar(static_cast<wchar_t>(wp)); break;
      case win::WM_KEYDOWN: done = OnKeyDown(static_cast<unsigned>(wp), static_cast<unsigned>(lp)); break;
      case win::WM_MOUSEWHEEL:
        done = OnMouseWheel(win::GET_WHEEL_DELTA_WPARAM(wp), m_rect.CenterPoint());
        break;
      case UM_UPDATE_FONT:
        // Parses the stored font text again, since ParseFont builds on the application's default
        // font and that may have changed. The layout and repaint below are requested even without
        // a font attribute, because such elements use the default font directly.
        if (HasAttribute("font")) OnAttribute("font", GetAttribute("font"), false);
        RequestRelayout();
        Invalidate();
        done = true;
        break;
      default: break;
    }
  }
  if (handled) *handled = done;
  return result;
}

// ---- timers -------------------------------------------------------------------------------

bool SWindow::SetTimer(unsigned id, unsigned elapseMs) {
  ISwndContainer* c = GetContainer();
  // Timers belong to the container, so an element that is not attached to one gets false.
  return c && c->OnSetTimer(this, id, elapseMs);
}

void SWindow::KillTimer(unsigned id) {
  if (ISwndContainer* c = GetContainer()) c->OnKillTimer(this, id);
}

// ---- input --------------------------------------------------------------------------------

void SWindow::OnLButtonDown(CPoint, unsigned) {
  if (m_focusable) SetFocus();
  ModifyState(WndState_PushDown, 0);
}

void SWindow::OnLButtonUp(CPoint, unsigned) { ModifyState(0, WndState_PushDown); }
// Windows sends the double-click message in place of the second press, so it is treated as a
// press; otherwise fast clicking would show every other push only.
void SWindow::OnLButtonDblClk(CPoint pt, unsigned flags) { OnLButtonDown(pt, flags); }
void SWindow::OnRButtonDown(CPoint, unsigned) {}
void SWindow::OnRButtonUp(CPoint pt, unsigned) {
  EventCtxMenu evt(this, pt);
  FireEvent(evt);
}
void SWindow::OnMouseMove(CPoint, unsigned) { ModifyState(WndState_Hover, 0); }
void SWindow::OnMouseHover(CPoint) {}
// Clears the push as well, so an element does not stay pressed when the pointer leaves it with the
// button down.
void SWindow::OnMouseLeave() { ModifyState(0, WndState_Hover | WndState_PushDown); }

// Rows of a list have no parent; their input goes on to the list.
static SWindow* BubbleTarget(SWindow* parent, ISwndContainer* own) {
  if (parent) return parent;
  return own ? own->GetOwnerWindow() : nullptr;
}

bool SWindow::OnMouseWheel(int delta, CPoint pt) {
  SWindow* next = BubbleTarget(m_parent, m_container);
  // Each base implementation passes the call one step up, until an override handles it or there is
  // no further target and the result is false. Keys take the same way, but characters do not:
  // OnChar below stops at once.
  return next && next->OnMouseWheel(delta, pt);
}

bool SWindow::OnKeyDown(unsigned vk, unsigned flags) {
  SWindow* next = BubbleTarget(m_parent, m_container);
  return next && next->OnKeyDown(vk, flags);
}
bool SWindow::OnChar(wchar_t) { return false; }

void SWindow::OnSetFocus() {
  Invalidate();
  EventArgs evt(EVT_SETFOCUS, this);
  FireEvent(evt);
}

void SWindow::OnKillFocus() {
  Invalidate();
  EventArgs evt(EVT_KILLFOCUS, this);
  FireEvent(evt);
}

void SWindow::OnTimer(unsigned) {}

void SWindow::OnLanguageChanged() {
  for (SWindow* c : m_children) c->OnLanguageChanged();
  // Texts are translated when read, so nothing stored has to change. Just the room they take may
  // differ, and only for elements sized by their content.
  if (!m_text.empty() && SizeFollowsContent()) RequestRelayout();
  Invalidate();
}

void SWindow::OnColorizeOrThemeChanged() {
  // Named colours and skins were resolved when they were set: look them up again in the new
  // theme. Only those attributes: the others hold state that a theme must not reset.
  const auto attrs = m_attrs;
  // Goes over a copy, so an override of OnAttribute that changes m_attrs cannot disturb the loop.
  // Passing true for loading keeps the attributes handled here from requesting a layout one by
  // one.
  for (const auto& [name, value] : attrs)
    if (name.find("skin") != std::string::npos || value.rfind("@color/", 0) == 0) OnAttribute(name, value, true);
  for (SWindow* c : m_children) c->OnColorizeOrThemeChanged();
  Invalidate();
}

std::string SWindow::GetCursorName(CPoint) const { return m_cursor.empty() ? "arrow" : m_cursor; }

void SWindow::ApplyMinSize() {
  // The root's minimum is its host window's.
  SHostWnd* host = m_parent ? nullptr : GetHostWnd();
  // Does nothing until the native window exists. A "minsize" read earlier is just kept in
  // m_minSize, and this has to be called again once there is a window.
  if (host && host->GetHwnd()) win::SetWindowMinSize(host->GetHwnd(), win::SIZE{m_minSize.cx, m_minSize.cy});
}

}  // namespace kit
