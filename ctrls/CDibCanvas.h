#pragma once
// CDibCanvas: the chart windows' off-screen 32-bit surface with a drawing context bound to it
// and a saved copy of its pixels. A chart paints its picture once, saves it, and for a transient
// overlay restores the copy, draws the overlay and shows the result, never repainting the
// picture. Pixels are 4 bytes (blue, green, red, a fourth byte), rows top-down, stride width x 4.
// Operations on a canvas that does not exist return false, 0 or null, or do nothing.
// UI thread only.

#include <cstdint>
#include <memory>

#include "platform/gfx/Canvas.h"

class CDibCanvas {
 public:
  CDibCanvas();
  ~CDibCanvas();
  CDibCanvas(const CDibCanvas&) = delete;
  CDibCanvas& operator=(const CDibCanvas&) = delete;

  // False without change when the canvas exists or the size is refused. reference may be null.
  bool Create(gfx::CDC* reference, int width, int height);
  // New pixels of the new size; the saved copy is dropped.
  bool Resize(int width, int height);
  void Destroy();

  gfx::CDC* GetDC();
  int GetWidth() const;
  int GetHeight() const;
  bool IsCreated() const { return m_bitmap != nullptr; }
  uint32_t* GetBits();
  const gfx::Surface* GetSurface() const { return m_bitmap.get(); }

  // Every pixel the colour (a win::COLORREF: red in the low byte), fourth byte 0.
  void FillColor(win::COLORREF color);
  bool SaveCopy();
  // False when nothing was saved since the canvas was made or resized.
  bool RestoreCopy();
  // The whole picture to the target's origin.
  void BitBltTo(gfx::CDC* target);

 private:
  std::unique_ptr<gfx::CBitmap> m_bitmap;
  gfx::CDC m_dc;
};
