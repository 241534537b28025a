/*
 * Keeps a two-point figure as bar keys and prices and derives its pixels from them through the
 * panel. Mouse steps write points_, then ScreenToData and DataToScreen snap the point that moved.
 * Draw and LayOut first refresh points_ from the data, then DrawFigure sends lines to the sink and
 * stores their ends in segments_, which the outline hit test reads later. A change made to points_
 * alone is therefore lost at the next paint unless ScreenToData follows it. SaveJson and LoadJson
 * carry the data and the line style, not the pixels.
 */
#include "drawtool/CDrawTool.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/kit/Text.h"
#include "drawtool/DrawToolPainter.h"
#include "drawtool/DrawToolTheme.h"
#include "quote/PriceScale.h"

namespace {

// Pixels far outside any screen: a point of a bar or price far away is held here, so that the
// geometry's products of two coordinates cannot overflow.
constexpr int64_t kPixelLimit = 1 << 24;

// The least room between two level labels on one row.
constexpr int kLevelLabelGap = 8;

// Whether a level line runs through the inside of box: the label's own level along its lower
// edge does not.
bool CrossesLevel(gfx::CPoint a, gfx::CPoint b, const gfx::CRect& box) {
  // Both vertical comparisons are strict: a label box from 88 to 100 is crossed by a level at 94,
  // but not by its own level at 100.
  return a.y == b.y && box.top < a.y && a.y < box.bottom && std::min(a.x, b.x) < box.right &&
         box.left < std::max(a.x, b.x);
}

}  // namespace

std::wstring FormatLabel(const char* format, ...) {
  // A longer text is cut to 255 bytes and the terminator.
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return kit::Utf8ToW(buffer);
}

std::wstring FormatValue(const char* format, double value) {
  if (!std::isfinite(value)) return L"-";
  return FormatLabel(format, value);
}

int MulDiv(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  // Each factor is held to 2^26 in size, so the product stays within 2^52. MulDiv(300, -20, 50)
  // gives -120.
  const int64_t product = std::clamp<int64_t>(a, -kPixelLimit * 4, kPixelLimit * 4) *
                          std::clamp<int64_t>(b, -kPixelLimit * 4, kPixelLimit * 4);
  return ClampPixel(product / c);
}

int ClampPixel(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -kPixelLimit, kPixelLimit)); }

// ---- CDrawTool -----------------------------------------------------------------------------------

bool CDrawTool::AttachTracking() {
  // When this fails, OnLButtonDown starts nothing, and the later move and release are ignored
  // because tracking_ is still false.
  if (!panel_ || !panel_->GetHwnd()) return false;
  tracking_ = true;
  panel_->ClipCursorToChart(true);
  return true;
}

void CDrawTool::DetachTracking() {
  // The cursor is released only by the tool that confined it.
  if (!tracking_) return;
  tracking_ = false;
  if (panel_) panel_->ClipCursorToChart(false);
}

void CDrawTool::OnLButtonDown(int x, int y) {
  if (!AttachTracking()) return;
  BeginDrag(x, y);
}

void CDrawTool::OnMouseMove(unsigned flags, int x, int y) {
  // A move outside the plot is skipped, so the second point stays where it last was inside.
  if (tracking_ && panel_ && panel_->GetChartRect().PtInRect(gfx::CPoint(x, y))) DragTo(flags, x, y);
}

void CDrawTool::OnLButtonUp() {
  if (!tracking_) return;
  // EndDrag runs while tracking_ is still set; DetachTracking clears it afterwards.
  EndDrag();
  DetachTracking();
}

void CDrawTool::DrawXor(gfx::CDC* dc, int flag) {
  if (!dc || !dc->GetSurface()) return;
  const int old = dc->SetROP2(gfx::R2_NOT);
  // Highlighted: no labels while a drawing follows the mouse.
  Draw(dc, true, flag);
  // A returned mode of 0 is nothing to restore, so the ordinary painting mode is set instead.
  dc->SetROP2(old ? old : gfx::R2_COPYPEN);
}

// ---- CBoxTool ------------------------------------------------------------------------------------

CBoxTool::CBoxTool() {
  typeName_ = "box";
  displayName_ = "矩形";
  penColour_ = drawtheme::Color("pic_tool");
}

void CBoxTool::SetData(int64_t key1, double price1, int64_t key2, double price2) {
  key1_ = key1;
  price1_ = price1;
  key2_ = key2;
  price2_ = price2;
}

bool CBoxTool::IsValid() const {
  // Widened to 64 bits so that the difference of two far-off coordinates cannot overflow.
  return std::abs(int64_t(points_.right) - points_.left) > 5 || std::abs(int64_t(points_.bottom) - points_.top) > 5;
}

gfx::CRect CBoxTool::ChartRect() const { return panel_ ? panel_->GetChartRect() : gfx::CRect(); }

void CBoxTool::BeginDrag(int x, int y) {
  // Outside a placement the points stay as they are; the next line would otherwise collapse a
  // placed figure to a single point.
  if (!tracking_) return;
  points_.SetRect(x, y, x, y);
  // Only point 1 gets its data here. Point 2 has just a pixel position until DragTo or EndDrag
  // converts it.
  ScreenToData(1);
  DataToScreen(1);
}

void CBoxTool::DragTo(unsigned, int x, int y) {
  points_.right = x;
  points_.bottom = y;
  ScreenToData(2);
  DataToScreen(2);
}

void CBoxTool::EndDrag() {
  measureRect_.SetRectEmpty();
  // Repeated here for a press released without a move: DragTo never ran, so key2_ and price2_ have
  // yet to be set.
  ScreenToData(2);
  DataToScreen(2);
}

// penColour_ is a copy of the theme's colour, so after a theme change it stays old until it is
// read again.
void CBoxTool::ResetPenColor() { penColour_ = drawtheme::Color("pic_tool"); }

void CBoxTool::ScreenToData(int which) {
  if (!panel_) return;
  if (which == 0 || which == 1) {
    key1_ = panel_->XToBarKey(points_.left);
    price1_ = panel_->YToPrice(points_.top);
  }
  if (which == 0 || which == 2) {
    key2_ = panel_->XToBarKey(points_.right);
    price2_ = panel_->YToPrice(points_.bottom);
  }
}

void CBoxTool::DataToScreen(int which) {
  if (!panel_) return;
  if (which == 0 || which == 1) {
    // A bar or price scrolled far away is held to the pixel limit, while its key and price stay
    // exact.
    points_.left = ClampPixel(panel_->BarKeyToX(key1_));
    points_.top = ClampPixel(panel_->PriceToY(price1_));
  }
  if (which == 0 || which == 2) {
    points_.right = ClampPixel(panel_->BarKeyToX(key2_));
    points_.bottom = ClampPixel(panel_->PriceToY(price2_));
  }
}

void CBoxTool::LayOut(IFigureSink& sink, bool normal, bool tracking) {
  if (!panel_) return;
  // The chart may have scrolled or changed scale since the last layout, so the pixels are derived
  // afresh.
  DataToScreen(0);
  FigureContext fc{sink, ChartRect(), normal, tracking};
  DrawFigure(fc);
}

DcFigureSink::Pens CBoxTool::GetPens(bool highlight) const {
  DcFigureSink::Pens pens;
  pens.styleColour = colour_;
  pens.styleWidth = size_;
  pens.styleKind = style_;
  // Highlighting changes only the pen and text colours; the style fields keep the tool's own
  // colour, width and kind.
  pens.penColour = highlight ? drawtheme::Color("equal") : penColour_;
  pens.penStyle = penStyle_;
  pens.penWidth = penWidth_;
  pens.textColour = pens.penColour;
  return pens;
}

void CBoxTool::Draw(gfx::CDC* dc, bool highlight, int flag) {
  if (!dc || !panel_) return;
  const gfx::CRect chart = ChartRect();
  DcFigureSink sink(dc, chart, GetPens(highlight));
  DataToScreen(0);
  FigureContext fc{sink, chart, !highlight, flag != 0};
  DrawFigure(fc);
}

void CBoxTool::DrawFigure(FigureContext& fc) {
  // Without this the hit test would still find the lines of earlier paints.
  ClearSegments();
  const gfx::CRect& p = points_;
  DrawSegment(fc, p.left, p.top, p.left, p.bottom);
  DrawSegment(fc, p.left, p.top, p.right, p.top);
  DrawSegment(fc, p.right, p.top, p.right, p.bottom);
  DrawSegment(fc, p.left, p.bottom, p.right, p.bottom);
}

void CBoxTool::DrawSegment(FigureContext& fc, int x1, int y1, int x2, int y2) {
  fc.sink.Line(gfx::CPoint(x1, y1), gfx::CPoint(x2, y2), FigurePen::Style);
  // Two entries per line: readers of segments_ step through it in pairs.
  segments_.push_back(gfx::CPoint(x1, y1));
  segments_.push_back(gfx::CPoint(x2, y2));
}

void CBoxTool::Label(FigureContext& fc, const std::wstring& text, const gfx::CRect& rect, unsigned format) {
  if (fc.normal) fc.sink.Text(text, rect, format | gfx::DT_SINGLELINE);
}

std::wstring CBoxTool::PriceText(double price) const {
  const int id = panel_ ? panel_->GetGoodsId() : 0;
  const int decimals = id > 0 ? std::min<int>(GetGoodsDecimals(static_cast<uint32_t>(id)), kMaxScaleDecimals) : 2;
  char format[8];
  // Builds the format itself: 3 decimals give "%.3f".
  std::snprintf(format, sizeof format, "%%.%df", decimals);
  return FormatValue(format, price);
}

void CBoxTool::LevelLabels::Add(const std::wstring& text, int x, int y, std::optional<gfx::COLORREF> colour) {
  if (fc_.normal) pending_.push_back({text, x, y, colour});
}

void CBoxTool::LevelLabels::Show(std::span<const gfx::CPoint> lines) {
  std::vector<gfx::CRect> shown;
  // Take levels at 100 and 94 across the same stretch, with a text 12 high. The first label's box,
  // 88 to 100, is crossed by the level at 94 and is dropped. The second, 82 to 94, is clear of the
  // level at 100 and shows, because a dropped label takes up no room in shown.
  for (const Pending& p : pending_) {
    const gfx::CSize size = fc_.sink.MeasureText(p.text);
    gfx::CRect box(p.x, p.y - size.cy, p.x + size.cx, p.y);
    // The shift comes before the bounds test, so a text wider than the chart ends up past the left
    // edge and is dropped.
    if (box.right > fc_.chart.right) box.OffsetRect(fc_.chart.right - box.right, 0);
    if (box.left < fc_.chart.left || box.top < fc_.chart.top || box.bottom > fc_.chart.bottom) continue;
    const bool overLabel = std::any_of(shown.begin(), shown.end(), [&](const gfx::CRect& o) {
      return box.left < o.right + kLevelLabelGap && o.left < box.right + kLevelLabelGap && box.top < o.bottom &&
             o.top < box.bottom;
    });
    // The other levels' lines are what a label must keep clear of; the figure's slanted and
    // upright lines pass by the levels' ends, where their labels begin.
    bool crossed = false;
    for (size_t i = 0; !crossed && i + 1 < lines.size(); i += 2) crossed = CrossesLevel(lines[i], lines[i + 1], box);
    if (overLabel || crossed) continue;
    shown.push_back(box);
    // Bottom-aligned in a rectangle ending at p.y, so the text stands on its level.
    fc_.sink.Text(p.text, gfx::CRect(box.left, fc_.chart.top, fc_.chart.right, p.y), gfx::DT_SINGLELINE | gfx::DT_BOTTOM,
                  p.colour);
  }
  pending_.clear();
}

void CBoxTool::DrawRay(FigureContext& fc, int x1, int y1, int x2, int y2) {
  const int64_t w = int64_t(x2) - x1, h = int64_t(y2) - y1;
  gfx::CPoint end(x2, fc.chart.bottom);
  if (w != 0) {
    end.x = x2 < x1 ? fc.chart.left : fc.chart.right;
    // The end is set on the chart's side only; its height may lie above or below the chart. From
    // (100, 200) through (150, 180) with the right side at 400, the ray ends at (400, 80).
    end.y = ClampPixel(MulDiv(int64_t(end.x) - x1, h, w) + int64_t(y1));
  }
  DrawSegment(fc, x1, y1, end.x, end.y);
  if (fc.tracking && !fc.normal) DrawMeasureText(fc);
}

void CBoxTool::DrawFullLine(FigureContext& fc, int x1, int y1, int x2, int y2) {
  const int64_t W = int64_t(x2) - x1, H = int64_t(y2) - y1;
  if (W == 0 || H == 0) return;
  // W and H keep the signs they had before the swap. Exchanging the ends would flip both, and only
  // their ratio is used below, so the results hold.
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int64_t L = fc.chart.left, T = fc.chart.top, R = fc.chart.right, B = fc.chart.bottom;
  int64_t sx = L, sy = (L - x1) * H / W + y1;
  int64_t ex = R, ey = (R - x1) * H / W + y1;
  // The line falls to the right on screen. With a chart of 400 by 300 at the origin and points
  // (100, 50) and (200, 150), the left end (0, -50) moves to (50, 0) and the right end (400, 350)
  // to (350, 300).
  if (x2 > x1) {
    if (sy < T) {
      sx = L + (T - sy) * W / H;
      sy = T;
    }
    if (ey > B) {
      ex = R - (ey - B) * W / H;
      ey = B;
    }
  } else {
    if (sy > B) {
      sx = L - (sy - B) * W / H;
      sy = B;
    }
    if (ey < T) {
      ex = R + (T - ey) * W / H;
      ey = T;
    }
    if (ex < L) {
      ey = T + (ex - L) * H / W;
      ex = L;
    }
  }
  DrawSegment(fc, ClampPixel(sx), ClampPixel(sy), ClampPixel(ex), ClampPixel(ey));
}

void CBoxTool::DrawMeasureText(FigureContext& fc) {
  if (!panel_) return;
  const gfx::CRect& p = points_;
  const int bar1 = panel_->XToBarIndex(p.left), bar2 = panel_->XToBarIndex(p.right);
  std::wstring text;
  // The bars must differ for the slope's division and the pixels for the angle's.
  if (bar1 != bar2 && p.left != p.right) {
    // Pixel y grows downward, so top minus bottom makes a rising line positive. From (100, 200) to
    // (200, 100) the angle is 45; with a rise of 10 in price over 20 bars the text reads
    // "0.500/D,45'".
    const double angle = std::atan(double(p.top - p.bottom) / double(p.right - p.left));
    const int degrees = static_cast<int>(angle * 180 / 3.1415926);
    const double slope = (price2_ - price1_) / (bar2 - bar1);
    text = FormatValue("%.03f", slope) + FormatLabel("/D,%d'", degrees);
  } else {
    text = price2_ > price1_ ? L"90'" : L"270'";
  }
  const gfx::CSize size = fc.sink.MeasureText(text);
  // Left and right are given in reverse and put in order by NormalizeRect. For point 1 at (100,
  // 200) and a text of 60 by 12, the box spans 38 to 98 across and 186 to 198 down.
  gfx::CRect r(p.left - 2, p.top - size.cy - 2, p.left - size.cx - 2, p.top - 2);
  r.NormalizeRect();
  measureRect_ = r;
  fc.sink.Text(text, r, gfx::DT_CENTER | gfx::DT_VCENTER | gfx::DT_SINGLELINE, penColour_);
}

void CBoxTool::DrawHandle(gfx::CDC* dc, int x, int y, int width) {
  gfx::CRect box(x - 2, y - 2, x + 3, y + 3);
  if (!RectTouchesRect(box, ChartRect())) return;
  DrawToolPainter painter(dc, colour_, width, 0);
  painter.DrawEllipse(box);
}

void CBoxTool::DrawSelection(gfx::CDC* dc) {
  if (!dc || !panel_) return;
  DrawHandle(dc, points_.left, points_.top, size_ + 1);
  // Two points on the same pixel share one handle.
  if (points_.left != points_.right || points_.top != points_.bottom)
    DrawHandle(dc, points_.right, points_.bottom, size_ + 1);
}

bool CBoxTool::InHandle(int x, int y, int px, int py, int extra) {
  gfx::CRect box(x - 3, y - 3, x + 3 + extra, y + 3 + extra);
  gfx::CRect test = box;
  return RectTouchesRect(test, ChartRect()) && box.PtInRect(gfx::CPoint(px, py));
}

int CBoxTool::HitTest(int x, int y) {
  // The handles come first because the points also lie on the outline, which would otherwise win.
  // Where the handles overlap, point 1 is taken.
  if (InHandle(points_.left, points_.top, x, y)) return 1;
  if (InHandle(points_.right, points_.bottom, x, y)) return 2;
  return HitTestOutline(x, y) ? 3 : 0;
}

bool CBoxTool::HitTestOutline(int x, int y) {
  // Before the first layout segments_ is empty and nothing is hit.
  for (size_t i = 0; i + 1 < segments_.size(); i += 2)
    if (IsNearSegment(segments_[i].x, segments_[i].y, segments_[i + 1].x, segments_[i + 1].y, x, y)) return true;
  return false;
}

bool CBoxTool::SetPoints(int x, int y, int which, const gfx::CRect& start, int dx, int dy) {
  if (which == 1) {
    points_.left = x;
    points_.top = y;
  } else if (which == 2) {
    points_.right = x;
    points_.bottom = y;
  } else {
    // The offset counts from the start rectangle, not from the last step, so repeated calls do not
    // add up. Only pixels change here; the keys and prices follow through ScreenToData.
    points_.SetRect(start.left + dx, start.top + dy, start.right + dx, start.bottom + dy);
  }
  return true;
}

gfx::CRect CBoxTool::GetRect(int, int) { return points_; }

namespace {

// The member as a 64-bit integer when it is a whole number.
bool ReadKey(const Json::Value& obj, const char* name, int64_t* out) {
  const Json::Value* v = obj.find(name, name + std::strlen(name));
  if (!v || !v->isNumeric()) return false;
  if (v->isInt64()) {
    *out = v->asInt64();
    return true;
  }
  const double d = v->asDouble();
  // Just under 2^63: converting a larger double to int64_t would be undefined. On failure *out
  // keeps its value.
  if (!std::isfinite(d) || std::abs(d) > 9.2e18) return false;
  *out = static_cast<int64_t>(d);
  return true;
}

bool ReadPrice(const Json::Value& obj, const char* name, double* out) {
  const Json::Value* v = obj.find(name, name + std::strlen(name));
  if (!v || !v->isNumeric() || !std::isfinite(v->asDouble())) return false;
  *out = v->asDouble();
  return true;
}

int ReadInt(const Json::Value& obj, const char* name, int fallback) {
  const Json::Value* v = obj.find(name, name + std::strlen(name));
  if (!v || !v->isNumeric()) return fallback;
  const double d = v->asDouble();
  if (!std::isfinite(d)) return fallback;
  // Clamped before the cast, which is undefined for a double outside the int range; 1e12 becomes
  // 2147483647.
  return static_cast<int>(std::clamp(d, -2147483648.0, 2147483647.0));
}

}  // namespace

bool CBoxTool::SaveJson(Json::Value& obj) const {
  obj["dt"] = typeName_;
  // These are points 1 and 2 rather than sorted sides, so "l" can lie to the right of "r" and "t"
  // below "b".
  obj["l"] = Json::Int64(key1_);
  obj["r"] = Json::Int64(key2_);
  // Whole doubles: a five-decimal price comes back unchanged.
  obj["t"] = price1_;
  obj["b"] = price2_;
  obj["color"] = Json::UInt(colour_);
  obj["style"] = Json::UInt(static_cast<unsigned>(style_));
  obj["size"] = Json::UInt(static_cast<unsigned>(size_));
  return true;
}

// Arrays rather than pointers, so that std::end finds the length; the 1 taken off at each use
// leaves out the terminator.
constexpr char kTypeKey[] = "dt";
constexpr char kColourKey[] = "color";

bool CBoxTool::LoadJson(const Json::Value& obj) {
  if (!obj.isObject()) return false;
  if (const Json::Value* dt = obj.find(kTypeKey, std::end(kTypeKey) - 1); dt && dt->isString()) typeName_ = dt->asString();
  // The results are not checked: a missing or unusable member leaves the field at its present
  // value.
  ReadKey(obj, "l", &key1_);
  ReadKey(obj, "r", &key2_);
  ReadPrice(obj, "t", &price1_);
  ReadPrice(obj, "b", &price2_);
  // Only a missing colour takes the theme's: a saved black stays black.
  const Json::Value* colour = obj.find(kColourKey, std::end(kColourKey) - 1);
  if (colour && colour->isNumeric()) {
    const double c = colour->asDouble();
    // A number outside the 32-bit range becomes 0, not the theme's colour.
    colour_ = std::isfinite(c) && c >= 0 && c <= 4294967295.0 ? static_cast<gfx::COLORREF>(c) : 0;
  } else {
    colour_ = drawtheme::Color("x_def_drawtool_line_color");
  }
  style_ = ReadInt(obj, "style", 0);
  // A width from a damaged file is held to what a pen can sensibly draw.
  size_ = std::clamp(ReadInt(obj, "size", 0), 0, 64);
  // A missing, zero or negative width arrives here as 0 and becomes one pixel.
  if (size_ == 0) size_ = 1;
  return true;
}
