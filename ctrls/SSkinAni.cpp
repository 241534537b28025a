/*
 * Holds the frame selection and drawing shared by the multi-frame skins, and the two ways of
 * storing frames. OnDraw picks a frame by state, asks the subclass through FrameBitmap for a
 * bitmap and the part to use, and draws it as a nine-patch, tiled or stretched. SSkinAPNG keeps
 * one bitmap per frame, while SSkinPNGX cuts parts out of one strip and takes its frame count from
 * the delay list. OnScale fills a copy for another scale, base fields first.
 */
#include "ctrls/SSkinAni.h"

#include <cmath>
#include <cstdio>
#include <span>

#include "platform/gfx/Image.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"

using namespace kit;

namespace {

// Drops empty items but keeps spaces: "10,,20" gives two items.
std::vector<std::string> SplitList(const std::string& v) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= v.size()) {
    size_t comma = v.find(',', start);
    if (comma == std::string::npos) comma = v.size();
    if (comma > start) out.push_back(v.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

// Everything but "0" and "false", in upper or lower case, counts as true, even an empty value.
bool FlagValue(const std::string& v) {
  std::string l = ToLowerAscii(v);
  return l != "0" && l != "false";
}

// Repeats the bitmap part over dst, cutting the last row and column; tile is the part's size in
// units.
void DrawTiled(IRenderTarget* rt, const IBitmap& bmp, const CRect& src, CSize tile, const CRect& dst, uint8_t alpha) {
  const int w = tile.cx, h = tile.cy;
  // A step of 0 would keep the loops below from ending.
  if (w <= 0 || h <= 0) return;
  for (int y = dst.top; y < dst.bottom; y += h)
    for (int x = dst.left; x < dst.right; x += w) {
      // The source part shrinks in proportion to the cut tile. A tile 30 units wide over a width
      // of 100 leaves 10 for the fourth column; if its source is 60 pixels wide, 20 of them are
      // drawn.
      const int cw = std::min(w, dst.right - x), ch = std::min(h, dst.bottom - y);
      const int pw = src.Width() * cw / w, ph = src.Height() * ch / h;
      rt->DrawBitmap(CRect(x, y, x + cw, y + ch), bmp, CRect(src.left, src.top, src.left + pw, src.top + ph), alpha);
    }
}

// The frames of a copy for another scale: each resampled to its share of the new size.
BitmapPtr ScaledFrame(const BitmapPtr& bmp, int from, int to) {
  if (!bmp) return nullptr;
  const CSize s = bmp->Size();
  // Rounds to the nearest pixel: 33 from scale 100 to 150 is 49.5 and becomes 50. The minimum of 1
  // keeps thin frames from vanishing.
  const auto px = [from, to](int v) { return std::max(1, static_cast<int>(std::lround(double(v) * to / from))); };
  return ScaleBitmap(bmp, CSize(px(s.cx), px(s.cy)));
}

}  // namespace

kit::HRESULT SSkinAni::SetAttribute(const std::string& lname, const std::string& value) {
  if (lname == "margin") {
    int l = 0, t = 0, r = 0, b = 0;
    if (std::sscanf(value.c_str(), "%d,%d,%d,%d", &l, &t, &r, &b) != 4) return E_INVALIDARG;
    m_margin = CRect(l, t, r, b);
    return S_OK;
  }
  if (lname == "margin2") {
    std::vector<int> v;
    for (const std::string& part : SplitList(value)) {
      // Each part may be a number or the name of a dimension the application knows. m_margin
      // changes only after all four are resolved.
      auto n = ParseInt(part);
      if (!n) n = SApplication::Get().GetDim(Trim(part));
      if (!n) return E_INVALIDARG;
      v.push_back(*n);
    }
    if (v.size() != 4) return E_INVALIDARG;
    m_margin = CRect(v[0], v[1], v[2], v[3]);
    return S_OK;
  }
  if (lname == "tile") {
    m_tile = FlagValue(value);
    return S_OK;
  }
  if (lname == "filterlevel") {
    static const char* const kLevels[] = {"none", "low", "medium", "high"};
    for (int i = 0; i < 4; ++i)
      if (value == kLevels[i]) {
        m_filterLevel = i;
        return S_OK;
      }
    return E_INVALIDARG;
  }
  return E_FAIL;
}

int SSkinAni::LoadFromMemory(const std::string&) { return 0; }

int SSkinAni::LoadResource(const std::string& value, const char* defaultType) {
  std::string id = value.find(':') == std::string::npos ? std::string(defaultType) + ":" + value : value;
  auto bytes = SApplication::Get().LoadResource(id);
  // A missing resource is passed on as empty bytes, so SSkinAPNG still drops the frames it had.
  return LoadFromMemory(bytes ? *bytes : std::string());
}

// Const because drawing calls it; m_current is mutable. An index out of range keeps the frame
// chosen before, and since the skin is shared, that may be one another element selected.
void SSkinAni::SetCurrentFrame(int index) const {
  if (FrameCount() > 1 && index >= 0 && index < FrameCount()) m_current = index;
}

int SSkinAni::GetFrameDelay(int index) const {
  if (index == -1) index = m_current;
  if (FrameCount() < 2 || index < 0 || index >= FrameCount()) return -1;
  return DelayOf(index);
}

CSize SSkinAni::GetSkinSize() const {
  CRect src;
  return FrameCount() > 0 && FrameBitmap(0, &src) ? ToUnits(src.Size()) : CSize();
}

void SSkinAni::OnDraw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha) const {
  SetCurrentFrame(state);
  // Also stops a skin without frames (0 >= 0). SSkinAPNG::FrameBitmap indexes its list unchecked
  // and relies on this.
  if (m_current >= FrameCount()) return;
  CRect src;
  const IBitmap* bmp = FrameBitmap(m_current, &src);
  if (!bmp) return;
  // A margin takes precedence over "tile"; the tile flag counts only when all four margins are 0.
  if (m_margin != CRect())
    DrawNinePatch(rt, *bmp, src, m_margin, rc, alpha, m_scale);
  else if (m_tile)
    DrawTiled(rt, *bmp, src, ToUnits(src.Size()), rc, alpha);
  else
    rt->DrawBitmap(rc, *bmp, src, alpha);
}

void SSkinAni::OnScale(ISkinObj& copy) const {
  auto* to = dynamic_cast<SSkinAni*>(&copy);
  if (!to) return;
  to->m_current = m_current;
  // Reads the copy's scale, which must therefore be set before OnScale runs.
  to->m_margin = ToScale(m_margin, to->GetScale());
  to->m_filterLevel = m_filterLevel;
  to->m_tile = m_tile;
}

kit::HRESULT SSkinAPNG::SetAttribute(const std::string& lname, const std::string& value) {
  if (lname == "src") {
    LoadResource(value, DefaultType());
    return S_OK;
  }
  return SSkinAni::SetAttribute(lname, value);
}

int SSkinAPNG::LoadFromMemory(const std::string& bytes) {
  m_frames.clear();
  m_current = 0;
  auto image = gfx::DecodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (!image) return 0;
  // Milliseconds become hundredths of a second by integer division: 100 ms gives 10, and anything
  // under 10 ms gives 0.
  for (gfx::ImageFrame& f : image->frames)
    m_frames.push_back({std::make_shared<GfxBitmap>(std::move(f.pixels)), f.delayMs / 10});
  return FrameCount();
}

void SSkinAPNG::OnScale(ISkinObj& copy) const {
  SSkinAni::OnScale(copy);
  auto* to = dynamic_cast<SSkinAPNG*>(&copy);
  if (!to) return;
  to->m_frames.clear();
  for (const Frame& f : m_frames) to->m_frames.push_back({ScaledFrame(f.bitmap, m_scale, to->GetScale()), f.delay});
  // A frame that could not be resampled keeps the copy empty rather than half drawn.
  for (const Frame& f : to->m_frames)
    if (!f.bitmap) {
      to->m_frames.clear();
      break;
    }
  // Keeps the index inside the copy's list, and at 0 when the copy was emptied above.
  to->m_current = std::min(to->m_current, std::max(0, to->FrameCount() - 1));
}

const IBitmap* SSkinAPNG::FrameBitmap(int index, CRect* src) const {
  const IBitmap* bmp = m_frames[static_cast<size_t>(index)].bitmap.get();
  *src = CRect(0, 0, bmp->Size().cx, bmp->Size().cy);
  return bmp;
}

kit::HRESULT SSkinPNGX::SetAttribute(const std::string& lname, const std::string& value) {
  if (lname == "src") {
    m_strip = SApplication::Get().LoadImage(value);
    return m_strip ? S_OK : E_INVALIDARG;
  }
  if (lname == "delay") {
    m_delays.clear();
    for (const std::string& item : SplitList(value)) {
      int delay = 0, repeat = 1;
      // "10[3]" reads two numbers and adds 10 three times; "20" reads one and is added once. Items
      // that do not start with a number are skipped, and the 4096 limit bounds the list whatever
      // the repeat count.
      int read = std::sscanf(item.c_str(), "%d[%d]", &delay, &repeat);
      if (read < 1) continue;
      if (read < 2) repeat = 1;
      for (int i = 0; i < repeat && m_delays.size() < 4096; ++i) m_delays.push_back(delay);
    }
    return S_OK;
  }
  if (lname == "vert") {
    m_vertical = FlagValue(value);
    return S_OK;
  }
  return SSkinAni::SetAttribute(lname, value);
}

// The delay count divides the strip: 302 x 40 pixels with three delays gives frames of 100 x 40,
// and the last 2 pixels stay unused. The first test also prevents a division by zero.
CSize SSkinPNGX::FramePixels() const {
  if (!m_strip || m_delays.empty()) return {};
  CSize size = m_strip->Size();
  if (m_vertical) size.cy /= FrameCount();
  else size.cx /= FrameCount();
  return size;
}

void SSkinPNGX::OnScale(ISkinObj& copy) const {
  SSkinAni::OnScale(copy);
  auto* to = dynamic_cast<SSkinPNGX*>(&copy);
  if (!to) return;
  to->m_delays = m_delays;
  to->m_vertical = m_vertical;
  // Without a strip or delays there are no frames to measure, so the copy takes the strip as it
  // is.
  if (!m_strip || m_delays.empty()) {
    to->m_strip = m_strip;
    return;
  }
  // Whole frames, so that the copy cuts where the original did.
  const CSize f = FramePixels();
  const CSize frame(std::max(1, ToScale(f.cx, to->GetScale())), std::max(1, ToScale(f.cy, to->GetScale())));
  const int n = FrameCount();
  // The new length is a multiple of the frame count, so FramePixels on the copy divides without a
  // remainder: three frames of 50 make 150.
  to->m_strip = ScaleBitmap(m_strip, m_vertical ? CSize(frame.cx, frame.cy * n) : CSize(frame.cx * n, frame.cy));
}

// With frames of 100 x 40 side by side, index 2 gives the part from (200, 0) to (300, 40).
const IBitmap* SSkinPNGX::FrameBitmap(int index, CRect* src) const {
  if (!m_strip) return nullptr;
  const CSize frame = FramePixels();
  *src = m_vertical ? CRect(0, index * frame.cy, frame.cx, (index + 1) * frame.cy)
                    : CRect(index * frame.cx, 0, (index + 1) * frame.cx, frame.cy);
  return m_strip.get();
}
