/*
 * Cuts the thumb and the rail of a scroll bar out of two grid images and draws them as
 * nine-patches. Attributes set the images and the numbers describing their grid. OnDraw unpacks
 * the requested part, asks GetPartRect for its source rectangle and stretches that over the
 * target. For another scale, OnScale fills a copy with images resampled by ForScale and a margin
 * scaled to match.
 */
#include "ctrls/SSkinNewScrollbar.h"

#include <algorithm>

#include "platform/kit/RenderGfx.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"

using namespace kit;

kit::HRESULT SSkinNewScrollbar::SetAttribute(const std::string& lname, const std::string& value) {
  // The name is kept beside the image so that Reload can fetch the image again.
  if (lname == "srcvert" || lname == "srchorz") {
    (lname == "srcvert" ? m_vertName : m_horzName) = value;
    (lname == "srcvert" ? m_vert : m_horz) = SApplication::Get().LoadImage(value);
    return S_OK;
  }
  if (lname == "states" || lname == "hasgripper") {
    auto v = ParseInt(value);
    // A refused number leaves the old value in place. A state count of 0 is raised to 1, because
    // ForScale and GetPartRect divide by it.
    if (!v || *v < 0) return E_INVALIDARG;
    (lname == "states" ? m_states : m_margin) = lname == "states" ? std::max(1, *v) : *v;
    return S_OK;
  }
  if (lname == "tile") {
    std::string l = ToLowerAscii(value);
    m_tile = l != "0" && l != "false";
    return S_OK;
  }
  return E_FAIL;
}

void SSkinNewScrollbar::Reload() {
  m_vert = m_vertName.empty() ? nullptr : SApplication::Get().LoadImage(m_vertName);
  m_horz = m_horzName.empty() ? nullptr : SApplication::Get().LoadImage(m_horzName);
}

BitmapPtr SSkinNewScrollbar::ForScale(const BitmapPtr& image, bool vertical, int scale) const {
  if (!image) return nullptr;
  // One column (vertical) or row per state, two parts the other way: each resampled alike, so
  // that the copy cuts where the original did.
  const CSize s = image->Size();
  // Scaling one cell and multiplying back keeps the size an exact multiple of the state count.
  // With scale as a percentage, a 48x40 vertical image of 3 states at 150 has cells of 16x20,
  // which become 24x30, so the result is 72x60.
  const int across = std::max(1, ToScale(vertical ? s.cx / m_states : s.cy / m_states, scale));
  const int along = std::max(1, ToScale(vertical ? s.cy / 2 : s.cx / 2, scale));
  return ScaleBitmap(image, vertical ? CSize(across * m_states, along * 2) : CSize(along * 2, across * m_states));
}

void SSkinNewScrollbar::OnScale(ISkinObj& copy) const {
  auto* to = dynamic_cast<SSkinNewScrollbar*>(&copy);
  if (!to) return;
  to->m_vertName = m_vertName;
  to->m_horzName = m_horzName;
  to->m_states = m_states;
  to->m_margin = ToScale(m_margin, to->GetScale());
  to->m_tile = m_tile;
  to->m_vert = ForScale(m_vert, true, to->GetScale());
  to->m_horz = ForScale(m_horz, false, to->GetScale());
}

CRect SSkinNewScrollbar::GetPartRect(int part, int state, bool vertical) const {
  if (part == SBP_LINEUP || part == SBP_LINEDOWN || part == SBP_CORNER || part == SBP_GRIPPER) return {};
  const BitmapPtr& img = vertical ? m_vert : m_horz;
  if (!img) return {};
  const CSize size = img->Size();
  const bool page = part == SBP_PAGEUP || part == SBP_PAGEDOWN;
  if (vertical) {
    const int w = size.cx / m_states, h = size.cy / 2;
    CRect rc(state * w, 0, state * w + w, h);
    // The rail is the second half. In a 48x40 vertical image with 3 states, state 2 of a page part
    // is x 32 to 48, y 20 to 40.
    if (page) rc.OffsetRect(0, h);
    return rc;
  }
  const int h = size.cy / m_states, w = size.cx / 2;
  CRect rc(0, state * h, w, state * h + h);
  if (page) rc.OffsetRect(w, 0);
  return rc;
}

void SSkinNewScrollbar::OnDraw(IRenderTarget* rt, const CRect& rc, int packed, uint8_t alpha) const {
  if (!m_vert || !m_horz) return;
  // The low 16 bits are the part, the next 8 the state and the top 8 the direction: 0x01020006 is
  // part 6, state 2, vertical.
  const int part = packed & 0xFFFF, state = (packed >> 16) & 0xFF;
  const bool vertical = ((packed >> 24) & 0xFF) != 0;
  const CRect src = GetPartRect(part, state, vertical);
  if (src.IsRectEmpty()) return;
  // Only the two ends along the bar keep their size; across the bar everything stretches.
  const CRect margin = vertical ? CRect(0, m_margin, 0, m_margin) : CRect(m_margin, 0, m_margin, 0);
  DrawNinePatch(rt, vertical ? *m_vert : *m_horz, src, margin, rc, alpha, m_scale);
}
