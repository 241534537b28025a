/*
 * Shows pictures fetched by address, either stretched over the control or cut to an ellipse. Both
 * controls pass a fresh weak flag with each request and drop the old flag, so a late answer to an
 * earlier address is not applied. SHttpImage keeps the decoded bitmap and stretches it while
 * painting. SRoundImage sends each new source through SetSource, which keeps it unscaled;
 * RenderCut then makes a copy at the control's size, and painting uses only that copy.
 */
#include "ctrls/SUrlImage.h"

#include "base/Md5.h"
#include "net/XImageManager.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Image.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"

using namespace kit;

namespace {

std::string StripBlanks(const std::string& s) {
  const char* blanks = " \t\r\n";
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return {};
  // The end is searched from the back, so inner blanks stay: in "  a b " the first is at 2 and the
  // last at 4, which gives the 3 characters "a b".
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

}  // namespace

kit::HRESULT SHttpImage::OnAttribute(const std::string& lname, const std::string& value, bool loading) {
  if (lname == "url") {
    SetUrl(value);
    return E_NOTIMPL;
  }
  return SImageWnd::OnAttribute(lname, value, loading);
}

void SHttpImage::SetUrl(const std::string& url) {
  const std::string address = StripBlanks(url);
  // A blank address leaves the pending request alone too, so its answer can still arrive.
  if (address.empty()) {
    Invalidate();
    return;
  }
  // A row of a list given another record's address must not show the picture of the record
  // before until its own comes; the same address again keeps it.
  if (address != m_address && m_picture) {
    m_picture.reset();
    Invalidate();
  }
  m_address = address;
  // The callback captures this, so the flag must live no longer than the control; as a member it
  // goes with it.
  m_guard = std::make_shared<nbase::WeakFlag>();
  XImageManager::GetInstance().RequestImage(address, m_guard,
                                            [this](const std::string&, const XImageManager::Picture& picture) {
    auto image = picture.Decode();
    // A file that does not decode leaves an empty picture, which draws nothing.
    m_picture = image ? std::make_shared<GfxBitmap>(std::move(image->frames[0].pixels))
                      : std::make_shared<GfxBitmap>(gfx::Surface());
    Invalidate();
  });
}

void SHttpImage::OnPaint(IRenderTarget* rt) {
  if (!m_picture) {
    SImageWnd::OnPaint(rt);
    return;
  }
  DrawBackground(rt, m_rect);
  const CSize size = m_picture->Size();
  if (size.cx > 0 && size.cy > 0) rt->DrawBitmap(GetClientRect(), *m_picture, CRect(0, 0, size.cx, size.cy), 255);
}

kit::HRESULT SRoundImage::OnAttribute(const std::string& lname, const std::string& value, bool loading) {
  if (lname == "url") {
    SetUrl(value);
    return E_NOTIMPL;
  }
  if (lname == "img") {
    // The base class holds the fallback as its own "src" image, and SetSource reads it back
    // through GetImage.
    kit::HRESULT hr = SImageWnd::OnAttribute("src", value, loading);
    // A new fallback picture must show even when the empty path was the last one set.
    m_sourceKey = "1";
    SetImagePath({});
    return hr == E_INVALIDARG ? hr : S_OK;
  }
  return SImageWnd::OnAttribute(lname, value, loading);
}

void SRoundImage::SetUrl(const std::string& url) {
  const std::string address = StripBlanks(url);
  if (address.empty()) {
    m_guard.reset();  // an answer for the address before must not replace the fallback
    SetImagePath({});
    return;
  }
  // What is shown now stays until the answer comes.
  m_guard = std::make_shared<nbase::WeakFlag>();
  XImageManager::GetInstance().RequestImage(
      address, m_guard, [this](const std::string& url, const XImageManager::Picture& picture) {
        // A picture held in memory has no file: its address names it.
        SetSource(picture.path.empty() ? url : picture.path, [&picture] { return picture.Decode(); });
      });
}

void SRoundImage::SetImagePath(const std::string& path) {
  // The lambdas given to SetSource may hold references, because it runs them before it returns or
  // not at all.
  if (path.empty()) SetSource(path, nullptr);
  else SetSource(path, [&path] { return gfx::LoadImageFile(path); });
}

void SRoundImage::SetSource(const std::string& name, const std::function<std::optional<gfx::Image>()>& decode) {
  // A digest has 32 characters, so the key "1" matches no name and forces the next call through,
  // even one with an empty name.
  const std::string key = Md5Hex(name);
  if (key == m_sourceKey) {
    Invalidate();
    return;
  }
  // The key is stored before decoding, so a name that failed to decode is not tried again when it
  // is set twice in a row.
  m_sourceKey = key;
  m_source.reset();
  if (!decode) {
    // The fallback is cloned, so this control owns its pixels apart from the base class's image.
    if (auto* gb = dynamic_cast<const GfxBitmap*>(GetImage().get()); gb && !gb->Surface().IsNull())
      m_source = std::make_shared<gfx::Surface>(gb->Surface().Clone());
  } else {
    ++m_decodes;
    if (auto image = decode(); image && !image->frames.empty())
      m_source = std::make_shared<gfx::Surface>(std::move(image->frames[0].pixels));
  }
  // Without this reset RenderCut would find a cut of the right size and keep the old picture.
  m_cut.reset();
  RenderCut();
  Invalidate();
}

void SRoundImage::OnSize() {
  SImageWnd::OnSize();
  RenderCut();
}

void SRoundImage::RenderCut() {
  const CRect rc = GetClientRect();
  const int w = rc.Width(), h = rc.Height();
  // A control without a size yet gets no cut here; OnSize calls again once it has one.
  if (!m_source || m_source->IsNull() || w <= 0 || h <= 0) return;
  if (m_cut && m_cut->Size() == CSize(w, h)) return;
  // Width and height are scaled independently, so a 200x100 source in a 40x40 control is squeezed
  // sideways.
  auto thumb = std::make_shared<gfx::Surface>(gfx::ScaleSurface(*m_source, w, h));
  gfx::Surface cut(w, h, gfx::PixelFormat::Argb32);
  cut.Clear();
  {
    // The inner block ends the drawing context before the surface it draws on is moved into the
    // bitmap.
    gfx::CDC dc(&cut);
    dc.SetAntialias(true);
    gfx::CBrush brush;
    brush.CreateTextureBrush(thumb, gfx::RectF{0, 0, float(w), float(h)}, true);
    dc.SelectObject(&brush);
    dc.SelectStockObject(gfx::NULL_PEN);
    dc.Ellipse(gfx::RectF{0, 0, float(w), float(h)});
  }
  m_cut = std::make_shared<GfxBitmap>(std::move(cut));
}

void SRoundImage::OnPaint(IRenderTarget* rt) {
  if (!m_cut) return;
  const CSize size = m_cut->Size();
  rt->DrawBitmap(GetClientRect(), *m_cut, CRect(0, 0, size.cx, size.cy), 255);
}
