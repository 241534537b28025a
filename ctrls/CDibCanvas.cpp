/*
 * Binds a drawing context to an owned 32-bit bitmap, so drawing through the context and direct
 * writes through GetBits reach the same pixels. The bitmap pointer doubles as the sign that the
 * canvas exists. Create makes the pair, Resize binds it again, and after Destroy a new Create is
 * possible.
 */
#include "ctrls/CDibCanvas.h"

#include "ctrls/PixelOps.h"

CDibCanvas::CDibCanvas() = default;

CDibCanvas::~CDibCanvas() { Destroy(); }

bool CDibCanvas::Create(gfx::CDC*, int width, int height) {
  if (m_bitmap) return false;
  auto bitmap = std::make_unique<gfx::CBitmap>();
  if (!bitmap->Create(width, height, gfx::PixelFormat::Rgb32)) return false;
  m_bitmap = std::move(bitmap);
  m_dc.Attach(m_bitmap.get());
  return true;
}

bool CDibCanvas::Resize(int width, int height) {
  if (!m_bitmap) return false;
  // Resize drops the saved copy with the old pixels.
  if (!m_bitmap->Resize(width, height)) return false;
  m_dc.Attach(m_bitmap.get());
  return true;
}

void CDibCanvas::Destroy() {
  if (!m_bitmap) return;
  // The context lets go of the bitmap before the bitmap is freed, so it never refers to a dead
  // one.
  m_dc.Detach();
  m_bitmap.reset();
}

gfx::CDC* CDibCanvas::GetDC() { return m_bitmap ? &m_dc : nullptr; }

int CDibCanvas::GetWidth() const { return m_bitmap ? m_bitmap->Width() : 0; }

int CDibCanvas::GetHeight() const { return m_bitmap ? m_bitmap->Height() : 0; }

uint32_t* CDibCanvas::GetBits() { return m_bitmap ? m_bitmap->Bits() : nullptr; }

void CDibCanvas::FillColor(win::COLORREF color) {
  if (!m_bitmap) return;
  // Red and blue trade places and the top byte is dropped: 0x00332211 becomes 0x00112233.
  const uint32_t dib = (color & 0xFF) << 16 | (color & 0xFF00) | ((color >> 16) & 0xFF);
  PixelFill(m_bitmap->Bits(), dib, static_cast<ptrdiff_t>(m_bitmap->ByteSize()));
  m_bitmap->MarkDirty();
}

bool CDibCanvas::SaveCopy() { return m_bitmap && m_bitmap->SaveCopy(); }

bool CDibCanvas::RestoreCopy() { return m_bitmap && m_bitmap->RestoreCopy(); }

void CDibCanvas::BitBltTo(gfx::CDC* target) {
  if (!m_bitmap || !target) return;
  target->BitBlt(0, 0, GetWidth(), GetHeight(), &m_dc, 0, 0, gfx::SRCCOPY);
}
