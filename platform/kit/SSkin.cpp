/*
 * Draws element faces from images or solid colours and keeps one skin object for each name and
 * display scale. LoadSkins creates skins through the factory, lets them read their XML and files
 * them in the pool. At paint time Draw compares the target's scale with the skin's own; where they
 * differ it asks the application for a copy, which Scale builds by creating a fresh object of the
 * same class and letting OnScale fill it. Picture sizes and margins are held in image pixels and
 * turned into units only for layout and drawing.
 */
#include "platform/kit/SSkin.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <pugixml.hpp>

#include "platform/kit/Attr.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"

namespace kit {

namespace {

// a × b / c rounded to the nearest, as the platform's MulDiv; 0 when c is 0.
int MulDiv(int a, int b, int c) {
  if (c == 0) return 0;
  return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

}  // namespace

// Attributes are applied in document order, and those not handled here go to the class with the
// result ignored, so an unknown one does not stop the load. An unreadable scale becomes 100 and a
// zero or negative one becomes 1, which keeps m_scale usable as a divisor in ToUnits and ToScale.
void ISkinObj::InitFromXml(const pugi::xml_node& node) {
  for (pugi::xml_attribute a : node.attributes()) {
    std::string lname = ToLowerAscii(a.name());
    if (lname == "name") m_name = a.value();
    else if (lname == "scale") m_scale = std::max(1, ParseInt(a.value()).value_or(100));
    else if (lname == "enablescale") m_enableScale = ParseBool(a.value());
    else if (lname == "colortextdisable") m_disabledText = ParseColor(a.value());
    else SetAttribute(lname, a.value());
  }
}

void ISkinObj::Draw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha) const {
  const int scale = rt ? rt->GetScale() : 100;
  if (scale != m_scale && m_enableScale) {
    // The weak pointer saves a lookup on repeated paints without keeping the copy alive: once its
    // owner drops it, lock gives null and it is requested again. The scale is checked too, since
    // the same skin may be drawn on targets of different scales.
    SkinPtr copy = m_lastCopy.lock();
    if (!copy || copy->m_scale != scale) {
      copy = SApplication::Get().GetScaledSkin(*this, scale);
      m_lastCopy = copy;
    }
    // OnDraw is called rather than Draw, so the copy does not start another scale lookup. Without
    // a copy this skin draws itself, stretched to rc.
    if (copy && copy.get() != this) return copy->OnDraw(rt, rc, state, alpha);
  }
  OnDraw(rt, rc, state, alpha);
}

SkinPtr ISkinObj::Scale(int scale) const {
  if (scale <= 0) return nullptr;
  SkinPtr copy = SApplication::Get().GetFactory().CreateSkin(GetObjectClass());
  // The factory may answer the tag with another class, and OnScale can only fill its own, so the
  // class names are compared by content.
  if (!copy || std::string_view(copy->GetObjectClass()) != GetObjectClass()) return nullptr;
  copy->m_name = m_name;
  copy->m_scale = scale;
  copy->m_enableScale = m_enableScale;
  copy->m_disabledText = m_disabledText;
  // Comes last because OnScale reads the copy's scale to size its pictures and margins.
  OnScale(*copy);
  return copy;
}

// Example: 30 pixels of a skin made for 150 are 20 units.
CSize ISkinObj::ToUnits(CSize pixels) const {
  if (m_scale == 100) return pixels;
  return {MulDiv(pixels.cx, 100, m_scale), MulDiv(pixels.cy, 100, m_scale)};
}

int ISkinObj::ToScale(int pixels, int scale) const { return MulDiv(pixels, scale, m_scale); }

CRect ISkinObj::ToScale(const CRect& pixels, int scale) const {
  return CRect(ToScale(pixels.left, scale), ToScale(pixels.top, scale), ToScale(pixels.right, scale),
               ToScale(pixels.bottom, scale));
}

HRESULT SSkinImgList::SetAttribute(const std::string& lname, const std::string& value) {
  if (lname == "src") {
    m_bmp = SApplication::Get().LoadImage(value);
    return m_bmp ? S_OK : E_INVALIDARG;
  }
  if (lname == "states") {
    auto n = ParseInt(value);
    if (!n || *n < 1) return E_INVALIDARG;
    m_states = *n;
    return S_OK;
  }
  if (lname == "vertical") { m_vertical = ParseBool(value); return S_OK; }
  return E_FAIL;
}

// Whole-number division: an image 100 pixels wide with 3 states has frames of 33, and the last
// column is never drawn. SetAttribute refuses counts below 1, so the divisor is not zero.
CSize SSkinImgList::FramePixels() const {
  if (!m_bmp) return {};
  CSize s = m_bmp->Size();
  if (m_vertical) s.cy /= m_states;
  else s.cx /= m_states;
  return s;
}

CSize SSkinImgList::GetSkinSize() const { return ToUnits(FramePixels()); }

CRect SSkinImgList::FrameRect(int state) const {
  CSize f = FramePixels();
  int i = std::clamp(state, 0, m_states - 1);
  return m_vertical ? CRect(0, i * f.cy, f.cx, (i + 1) * f.cy) : CRect(i * f.cx, 0, (i + 1) * f.cx, f.cy);
}

void SSkinImgList::OnDraw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha) const {
  if (!m_bmp) return;
  rt->DrawBitmap(rc, *m_bmp, FrameRect(state), alpha);
}

void SSkinImgList::OnScale(ISkinObj& copy) const {
  auto* to = dynamic_cast<SSkinImgList*>(&copy);
  if (!to) return;
  to->m_states = m_states;
  to->m_vertical = m_vertical;
  if (!m_bmp) return;
  // Whole frames: each frame is scaled to the same size, so the copy cuts where the original did.
  const CSize f = FramePixels();
  // Scaling the frame and then multiplying keeps the cuts exact. Four frames of 15 pixels going
  // from 100 to 150 become 23 each and a strip of 92; scaling the strip of 60 directly would give
  // 90, which does not divide by 4. The minimum of 1 keeps tiny frames from vanishing.
  const CSize frame(std::max(1, ToScale(f.cx, to->m_scale)), std::max(1, ToScale(f.cy, to->m_scale)));
  to->m_bmp = ScaleBitmap(m_bmp, m_vertical ? CSize(frame.cx, frame.cy * m_states) : CSize(frame.cx * m_states, frame.cy));
}

HRESULT SSkinImgFrame::SetAttribute(const std::string& lname, const std::string& value) {
  if (lname == "margin") {
    auto m = ParseMargin(value);
    if (!m) return E_INVALIDARG;
    m_margin = *m;
    return S_OK;
  }
  return SSkinImgList::SetAttribute(lname, value);
}

void DrawNinePatch(IRenderTarget* rt, const IBitmap& bmp, const CRect& src, const CRect& m, const CRect& rc,
                   uint8_t alpha, int scale) {
  // Source cuts use the margin in pixels, target cuts use it in units. With a margin of 6 at scale
  // 150, a source 30 wide is cut at 0, 6, 24, 30 and a target 100 wide at 0, 4, 96, 100.
  const CRect u = scale == 100 ? m
                               : CRect(MulDiv(m.left, 100, scale), MulDiv(m.top, 100, scale), MulDiv(m.right, 100, scale),
                                       MulDiv(m.bottom, 100, scale));
  const int xs[4] = {src.left, src.left + m.left, src.right - m.right, src.right};
  const int ys[4] = {src.top, src.top + m.top, src.bottom - m.bottom, src.bottom};
  const int xd[4] = {rc.left, rc.left + u.left, rc.right - u.right, rc.right};
  const int yd[4] = {rc.top, rc.top + u.top, rc.bottom - u.bottom, rc.bottom};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      CRect s(xs[c], ys[r], xs[c + 1], ys[r + 1]), d(xd[c], yd[r], xd[c + 1], yd[r + 1]);
      // A zero margin makes its cells empty and they are skipped; with no margins at all only the
      // centre is drawn, a plain stretch.
      if (!s.IsRectEmpty() && !d.IsRectEmpty()) rt->DrawBitmap(d, bmp, s, alpha);
    }
}

void SSkinImgFrame::OnDraw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha) const {
  if (!m_bmp) return;
  DrawNinePatch(rt, *m_bmp, FrameRect(state), m_margin, rc, alpha, m_scale);
}

void SSkinImgFrame::OnScale(ISkinObj& copy) const {
  SSkinImgList::OnScale(copy);
  // The margin must grow with the picture, as DrawNinePatch cuts the source by it in image pixels.
  if (auto* to = dynamic_cast<SSkinImgFrame*>(&copy)) to->m_margin = ToScale(m_margin, to->m_scale);
}

HRESULT SSkinColorRect::SetAttribute(const std::string& lname, const std::string& value) {
  static const char* const kNames[5] = {"normal", "hover", "pushdown", "disable", "error"};
  for (int i = 0; i < 5; ++i) {
    // The position in kNames is the state index OnDraw uses, so the order must stay. "pushed" and
    // "disabled" are accepted as second spellings of slots 2 and 3.
    if (lname == kNames[i] || (i == 2 && lname == "pushed") || (i == 3 && lname == "disabled")) {
      auto c = ParseColor(value);
      if (!c) return E_INVALIDARG;
      m_colors[i] = *c;
      m_hasColor[i] = true;
      return S_OK;
    }
  }
  if (lname == "border") {
    auto c = ParseColor(value);
    if (!c) return E_INVALIDARG;
    m_border = *c;
    m_hasBorder = true;
    return S_OK;
  }
  return E_FAIL;
}

void SSkinColorRect::OnScale(ISkinObj& copy) const {
  auto* to = dynamic_cast<SSkinColorRect*>(&copy);
  if (!to) return;
  std::copy(std::begin(m_colors), std::end(m_colors), std::begin(to->m_colors));
  std::copy(std::begin(m_hasColor), std::end(m_hasColor), std::begin(to->m_hasColor));
  to->m_border = m_border;
  to->m_hasBorder = m_hasBorder;
}

void SSkinColorRect::OnDraw(IRenderTarget* rt, const CRect& rc, int state, uint8_t) const {
  // A state without a colour borrows one: error goes straight to normal, the others step down one
  // at a time. With only normal and hover set, disabled goes 3, 2, 1 and is filled with hover. If
  // normal is missing as well, nothing is filled.
  int i = std::clamp(state, 0, 4);
  while (i > 0 && !m_hasColor[i]) i = i == 4 ? 0 : i - 1;
  if (m_hasColor[i]) rt->FillSolidRect(rc, m_colors[i]);
  if (m_hasBorder) rt->DrawRectangle(rc, m_border);
}

bool SSkinPool::AddSkin(const std::string& name, SkinPtr skin, int scale) {
  auto& byName = m_skins[scale];
  if (byName.count(name)) return false;
  byName.emplace(name, std::move(skin));
  return true;
}

bool SSkinPool::Holds(const ISkinObj& skin) const {
  auto byScale = m_skins.find(skin.GetScale());
  if (byScale == m_skins.end()) return false;
  auto found = byScale->second.find(skin.GetName());
  // The address decides: a different skin filed under the same name and scale does not count.
  return found != byScale->second.end() && found->second.get() == &skin;
}

SkinPtr SSkinPool::GetScaledSkin(const std::string& name, int scale, const ISkinObj* base) {
  SkinPtr closest = GetSkin(name, scale);
  if (closest && closest->GetScale() == scale) return closest;
  // base matters when the pool holds the name only at larger scales, since GetSkin then finds
  // nothing.
  const ISkinObj* from = closest ? closest.get() : base;
  SkinPtr copy = from ? from->Scale(scale) : nullptr;
  if (copy) m_skins[scale][name] = copy;
  return copy;
}

SkinPtr SSkinPool::GetSkin(const std::string& name, int scale) const {
  // The closest scale not above the request: at 150 % a 150 skin beats a 100 one.
  for (auto it = m_skins.rbegin(); it != m_skins.rend(); ++it) {
    if (it->first > scale) continue;
    auto found = it->second.find(name);
    if (found != it->second.end()) return found->second;
  }
  return nullptr;
}

int SSkinPool::LoadSkins(const pugi::xml_node& node) {
  int count = 0;
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    std::string name = child.attribute("name").as_string();
    if (name.empty()) continue;
    SkinPtr skin = SApplication::Get().GetFactory().CreateSkin(child.name());
    if (!skin) continue;
    skin->InitFromXml(child);
    // The key is the scale InitFromXml has just read, so it must run first. A later element with
    // the same name and scale replaces the earlier one, though both are counted.
    m_skins[skin->GetScale()][name] = skin;
    ++count;
  }
  return count;
}

}  // namespace kit
