#include "platform/kit/SSkin.h"

#include <algorithm>

#include <pugixml.hpp>

#include "platform/kit/Attr.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"

namespace kit {

void ISkinObj::InitFromXml(const pugi::xml_node& node) {
  for (pugi::xml_attribute a : node.attributes()) {
    std::string lname = ToLowerAscii(a.name());
    if (lname == "name") m_name = a.value();
    else if (lname == "scale") m_scale = ParseInt(a.value()).value_or(100);
    else SetAttribute(lname, a.value());
  }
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

CSize SSkinImgList::GetSkinSize() const {
  if (!m_bmp) return {};
  CSize s = m_bmp->Size();
  if (m_vertical) s.cy /= m_states;
  else s.cx /= m_states;
  return s;
}

CRect SSkinImgList::FrameRect(int state) const {
  CSize f = GetSkinSize();
  int i = std::clamp(state, 0, m_states - 1);
  return m_vertical ? CRect(0, i * f.cy, f.cx, (i + 1) * f.cy) : CRect(i * f.cx, 0, (i + 1) * f.cx, f.cy);
}

void SSkinImgList::Draw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha) const {
  if (!m_bmp) return;
  rt->DrawBitmap(rc, *m_bmp, FrameRect(state), alpha);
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
                   uint8_t alpha) {
  const int xs[4] = {src.left, src.left + m.left, src.right - m.right, src.right};
  const int ys[4] = {src.top, src.top + m.top, src.bottom - m.bottom, src.bottom};
  const int xd[4] = {rc.left, rc.left + m.left, rc.right - m.right, rc.right};
  const int yd[4] = {rc.top, rc.top + m.top, rc.bottom - m.bottom, rc.bottom};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      CRect s(xs[c], ys[r], xs[c + 1], ys[r + 1]), d(xd[c], yd[r], xd[c + 1], yd[r + 1]);
      if (!s.IsRectEmpty() && !d.IsRectEmpty()) rt->DrawBitmap(d, bmp, s, alpha);
    }
}

void SSkinImgFrame::Draw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha) const {
  if (!m_bmp) return;
  DrawNinePatch(rt, *m_bmp, FrameRect(state), m_margin, rc, alpha);
}

HRESULT SSkinColorRect::SetAttribute(const std::string& lname, const std::string& value) {
  static const char* const kNames[5] = {"normal", "hover", "pushdown", "disable", "error"};
  for (int i = 0; i < 5; ++i) {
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

void SSkinColorRect::Draw(IRenderTarget* rt, const CRect& rc, int state, uint8_t) const {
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
    m_skins[skin->GetScale()][name] = skin;
    ++count;
  }
  return count;
}

}  // namespace kit
