#pragma once
// The device-context-style canvas: a CDC draws into a Surface with the selected pen, brush and
// font, following the platform's pixel rules on the aliased path (LineTo leaves out the end pixel,
// rectangles exclude right and bottom, widths above 1 are geometric) and cairo's anti-aliasing on
// the anti-aliased path (SetAntialias). Colours are 0x00BBGGRR; ACOLORREF adds alpha in the top
// byte. Pens, brushes, fonts and regions are values: selecting one copies it into the DC, so they
// may be destroyed while selected. Text is UTF-8 or wide; rendering options are fixed so that
// the same text draws the same pixels on every run. A CDC and its surface belong to one thread.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/Geometry.h"
#include "platform/gfx/Surface.h"

typedef struct _cairo cairo_t;

namespace gfx {

struct PixelWriter;
struct LineStyle;

using win::DWORD;
using win::UINT;

// Pen styles.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;
// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
// Raster operations of pens and brushes.
inline constexpr int R2_NOT = 6;
inline constexpr int R2_COPYPEN = 13;
// Polygon fill modes.
inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;
// Arc directions.
inline constexpr int AD_COUNTERCLOCKWISE = 1;
inline constexpr int AD_CLOCKWISE = 2;
// Blit raster operation.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
// Font weights.
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
// Stock objects.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int DEFAULT_GUI_FONT = 17;
// Region results.
inline constexpr int RGN_ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
// Region combinations.
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
// DrawText formats.
inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_EXPANDTABS = 0x0040;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;
inline constexpr UINT DT_EDITCONTROL = 0x2000;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;

// Image sampling when scaling.
enum class Filter { Nearest, Bilinear, Best };

// Common base so that SelectStockObject can hand back whatever was selected before.
class CGdiObject {
 protected:
  CGdiObject() = default;
};

class CPen : public CGdiObject {
 public:
  CPen() = default;  // empty: selecting it changes nothing
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  // Width 0 or 1 is cosmetic (one pixel); wider pens are geometric with round ends.
  bool CreatePen(int style, int width, COLORREF color);
  // A geometric pen of a float width whose dash pattern (dash, gap, ...) is in units of the width;
  // an empty pattern is solid. At most 8 entries.
  bool CreateDashPen(COLORREF color, float width, std::span<const float> pattern);
  void DeleteObject() { *this = CPen(); }
  bool IsNull() const { return !created_; }

  int Style() const { return style_; }
  float Width() const { return width_; }
  COLORREF Color() const { return color_; }

 private:
  friend class CDC;
  bool created_ = false;
  int style_ = PS_SOLID;
  float width_ = 1;
  COLORREF color_ = 0;
  int dashCount_ = 0;
  float dashes_[8] = {};
  bool customDash_ = false;
};

class CBrush : public CGdiObject {
 public:
  enum class Kind { None, Solid, Hollow, LinearGradient, Texture };
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  bool CreateSolidBrush(COLORREF color);
  bool CreateSolidBrushAlpha(ACOLORREF color);
  bool CreateHollowBrush();
  // Colour runs from c1 at `from` to c2 at `to`, held at the end colours beyond them.
  bool CreateLinearGradient(PointF from, ACOLORREF c1, PointF to, ACOLORREF c2);
  // The whole image is stretched onto `mapTo`; outside it the edge pixels repeat (clamp) or the
  // image tiles.
  bool CreateTextureBrush(std::shared_ptr<const Surface> image, RectF mapTo, bool clamp = true);
  void DeleteObject() { *this = CBrush(); }
  bool IsNull() const { return kind_ == Kind::None; }
  Kind GetKind() const { return kind_; }
  ACOLORREF Color() const { return color_; }

 private:
  friend class CDC;
  Kind kind_ = Kind::None;
  ACOLORREF color_ = 0xFF000000u;
  PointF from_, to_;
  ACOLORREF color2_ = 0;
  std::shared_ptr<const Surface> image_;
  RectF mapTo_;
  bool clamp_ = true;
};

struct LOGFONT {
  int lfHeight = 0;  // < 0: character (em) height in pixels; > 0: cell height; 0: default 12
  int lfWeight = FW_NORMAL;
  bool lfItalic = false;
  bool lfUnderline = false;
  bool lfStrikeOut = false;
  std::string lfFaceName;  // UTF-8; empty or unknown falls back to the default sans face
};

struct TEXTMETRIC {
  int tmHeight = 0;
  int tmAscent = 0;
  int tmDescent = 0;
  int tmAveCharWidth = 0;
};

struct FontData;

class CFont : public CGdiObject {
 public:
  CFont() = default;
  bool CreateFontIndirect(const LOGFONT& lf);
  bool CreateFont(int height, int weight = FW_NORMAL, bool italic = false, bool underline = false,
                  std::string_view face = {});
  // Size in tenths of a point at 96 dots per inch.
  bool CreatePointFont(int pointSizeTenths, std::string_view face = {});
  void DeleteObject() { data_.reset(); }
  bool IsNull() const { return data_ == nullptr; }
  LOGFONT GetLogFont() const;
  const FontData* Data() const { return data_.get(); }

 private:
  std::shared_ptr<const FontData> data_;
};

// A set of pixels made of rectangles; polygon regions are rasterised like a polygon fill.
class CRgn : public CGdiObject {
 public:
  CRgn();
  CRgn(const CRgn& other);
  CRgn& operator=(const CRgn& other);
  CRgn(CRgn&&) noexcept;
  CRgn& operator=(CRgn&&) noexcept;
  ~CRgn();

  bool CreateRectRgn(int l, int t, int r, int b);
  bool CreateRectRgnIndirect(const CRect& rect) { return CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom); }
  bool CreatePolygonRgn(const CPoint* points, int count, int fillMode);
  void DeleteObject();
  bool IsNull() const { return impl_ == nullptr; }

  // Whether any pixel of the rectangle lies in the region.
  bool RectInRegion(const CRect& rect) const;
  bool PtInRegion(int x, int y) const;
  int GetRgnBox(CRect* box) const;
  // The region's rectangles, disjoint.
  std::vector<CRect> Rects() const;
  // This region becomes a combined with b (RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF); either may be
  // this region. RGN_ERROR when a region is missing or the mode unknown.
  int CombineRgn(const CRgn* a, const CRgn* b, int mode);

 private:
  friend struct CRgnAccess;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The platform's memory-bitmap name for a surface.
class CBitmap : public Surface, public CGdiObject {
 public:
  using Surface::Surface;
  bool CreateCompatibleBitmap(class CDC* reference, int width, int height);
  void DeleteObject() { Destroy(); }
};

class CDC {
 public:
  CDC();
  explicit CDC(Surface* target);
  ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // A memory DC with nothing to draw on until a bitmap is selected.
  bool CreateCompatibleDC(CDC* reference);
  void DeleteDC();
  // Binds the DC to a surface (nullptr unbinds); the previous one is returned. Drawing without a
  // surface does nothing.
  Surface* Attach(Surface* target);
  Surface* Detach() { return Attach(nullptr); }
  Surface* GetSurface() const { return target_; }

  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  CFont* SelectObject(CFont* font);
  Surface* SelectObject(Surface* bitmap) { return Attach(bitmap); }
  CGdiObject* SelectStockObject(int index);

  // Saved states are numbered from 1; RestoreDC(-1) takes back the latest.
  int SaveDC();
  bool RestoreDC(int saved);

  CPoint SetViewportOrg(int x, int y);
  CPoint OffsetViewportOrg(int dx, int dy);
  CPoint GetViewportOrg() const { return origin_; }

  // Clipping. A region is in device coordinates (the viewport origin does not move it) and is
  // copied; nullptr removes the clip. IntersectClipRect takes logical coordinates.
  int SelectClipRgn(const CRgn* region);
  int IntersectClipRect(const CRect& rect);
  int IntersectClipRect(int l, int t, int r, int b) { return IntersectClipRect(CRect(l, t, r, b)); }
  int GetClipBox(CRect* box) const;

  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return textColor_; }
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const { return bkColor_; }
  int SetBkMode(int mode);
  int GetBkMode() const { return bkMode_; }
  int SetROP2(int rop);
  int GetROP2() const { return rop2_; }
  int SetPolyFillMode(int mode);
  int GetPolyFillMode() const { return polyFillMode_; }
  int SetArcDirection(int direction);
  int GetArcDirection() const { return arcDirection_; }
  // Anti-aliased path: float geometry, pens centred on pixel centres, no end-pixel rule.
  bool SetAntialias(bool on);
  bool GetAntialias() const { return antialias_; }

  CPoint MoveTo(int x, int y);
  CPoint MoveTo(const CPoint& p) { return MoveTo(p.x, p.y); }
  CPoint GetCurrentPosition() const { return pos_; }
  bool LineTo(int x, int y);
  bool LineTo(const CPoint& p) { return LineTo(p.x, p.y); }
  bool Polyline(const CPoint* points, int count);
  bool Polygon(const CPoint* points, int count);
  bool Polyline(const PointF* points, int count);
  // The same, clipped further to `clip` (logical coordinates) for this call only.
  bool Polyline(const PointF* points, int count, const CRect& clip);
  bool Polygon(const PointF* points, int count);
  bool Rectangle(int l, int t, int r, int b);
  bool Rectangle(const CRect& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
  bool Ellipse(int l, int t, int r, int b);
  bool Ellipse(const CRect& r) { return Ellipse(r.left, r.top, r.right, r.bottom); }
  bool Ellipse(const RectF& r);
  // Along the ellipse of the box from the ray through `start` to the ray through `end`, in the
  // arc direction (counter-clockwise by default).
  bool Arc(const CRect& box, const CPoint& start, const CPoint& end);

  void FillRect(const CRect& rect, const CBrush* brush);
  void FillSolidRect(const CRect& rect, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color) { FillSolidRect(CRect(x, y, x + cx, y + cy), color); }
  void FrameRect(const CRect& rect, const CBrush* brush);
  // Rectangles of fractional bounds filled in one pass; their edges anti-aliased when
  // anti-aliasing is on.
  bool FillRects(const RectF* rects, int count, COLORREF color);
  bool FillRgn(const CRgn* region, const CBrush* brush);
  COLORREF SetPixel(int x, int y, COLORREF color);
  COLORREF GetPixel(int x, int y) const;

  CSize GetTextExtent(std::string_view text) const;
  CSize GetTextExtent(std::wstring_view text) const;
  bool GetTextMetrics(TEXTMETRIC* metrics) const;
  // The width of the text's widest part that no line may break: a word with what clings to it.
  int GetWidestWord(std::string_view text) const;
  int GetWidestWord(std::wstring_view text) const;
  // With the default opaque background the text's box is filled with the background colour.
  bool TextOut(int x, int y, std::string_view text);
  bool TextOut(int x, int y, std::wstring_view text);
  // Returns the height of the text; DT_CALCRECT only measures, widening or heightening *rect.
  // '&' is shown as itself (prefix characters are not processed).
  int DrawText(std::string_view text, CRect* rect, UINT format);
  int DrawText(std::wstring_view text, CRect* rect, UINT format);

  bool BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop = SRCCOPY);
  bool StretchBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, int sw, int sh,
                  DWORD rop = SRCCOPY);
  // Alpha-blends `src` of the image (all of it when null) scaled into `dst`, at opacity alpha.
  bool DrawImage(const Surface& image, const CRect& dst, const CRect* src = nullptr, BYTE alpha = 255,
                 Filter filter = Filter::Bilinear);
  // Nine-part stretch: the corners given by `margins` (left, top, right, bottom widths) stay
  // unscaled, the edges stretch along their length and the centre both ways.
  bool DrawNinePart(const Surface& image, const CRect& src, const CRect& margins, const CRect& dst,
                    BYTE alpha = 255, Filter filter = Filter::Bilinear);

  // The cairo context of the bound surface with the DC's origin and clip applied; null without one.
  cairo_t* Native();

 private:
  struct State;
  bool Ready() const { return target_ && !target_->IsNull(); }
  void ClipChanged() { crStateValid_ = deviceClipValid_ = false; }
  void FollowSurface();
  cairo_t* Context();
  PixelWriter Writer(bool invert);
  bool ThinPen() const;
  bool PenVisible() const;
  bool BrushVisible(const CBrush& brush) const;
  LineStyle ThinStyle() const;
  void ApplyPen(cairo_t* cr);
  void ApplyRopColor(cairo_t* cr, ACOLORREF color);
  bool ApplyBrush(cairo_t* cr, const CBrush& brush, bool useRop);
  void FillAndStroke(cairo_t* cr, bool fill, bool stroke);
  // Thin anti-aliased strokes written into the pixels instead of through cairo (clip: logical,
  // for this call only); false when the pen or the points are not of that kind.
  bool StrokeDirect(const PointF* points, int count, const CRect* clip);
  // An image drawn at its own size and at full opacity, blended into the pixels by pixman
  // instead of through cairo (src: image pixels, dst: logical); false when it is not of that kind.
  bool BlendDirect(const Surface& image, const CRect& src, const CRect& dst);
  void FillDeviceRect(const CRect& device, const CBrush& brush);
  CRect ToDeviceRect(int l, int t, int r, int b) const;
  static void EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry);
  int DrawTextUtf8(std::string_view text, CRect* rect, UINT format);
  bool TextOutUtf8(int x, int y, std::string_view text);
  CSize TextExtentUtf8(std::string_view text) const;
  int WidestWordUtf8(std::string_view text) const;

  Surface* target_ = nullptr;
  cairo_t* cr_ = nullptr;
  cairo_surface_t* bound_ = nullptr;
  CSize boundSize_;
  bool crStateValid_ = false;
  // The clip as device rectangles inside the surface, for direct pixel writes.
  std::vector<CRect> deviceClip_;
  bool deviceClipValid_ = false;
  CPen pen_;
  CBrush brush_;
  CFont font_;
  CPen* penSelected_ = nullptr;
  CBrush* brushSelected_ = nullptr;
  CFont* fontSelected_ = nullptr;
  COLORREF textColor_ = 0;
  COLORREF bkColor_ = 0x00FFFFFF;
  int bkMode_ = OPAQUE;
  int rop2_ = R2_COPYPEN;
  int polyFillMode_ = ALTERNATE;
  int arcDirection_ = AD_COUNTERCLOCKWISE;
  bool antialias_ = false;
  CPoint pos_;
  CPoint origin_;
  // Clip in device coordinates; null = the whole surface.
  std::unique_ptr<CRgn> clip_;
  std::vector<std::unique_ptr<State>> saved_;
};

}  // namespace gfx
