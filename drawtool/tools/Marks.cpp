/*
 * Draws and hit-tests the tools that mark a single spot, and stores the extra data of two of them
 * as JSON. Drawing comes before hit-testing: the text and symbol tools leave the area they covered
 * in textRect_ or symbolRect_, and their HitTestOutline looks there. CPointTool::HitTest, which
 * both inherit, turns the outcome into a code: 2 for the spot itself, 3 for the outline, 0 for a
 * miss. SaveJson and LoadJson let the base class go first and stop if it fails.
 */
#include "drawtool/tools/Marks.h"

#include <algorithm>
#include <array>

#include "platform/kit/Text.h"
#include "drawtool/DrawToolPainter.h"
#include "drawtool/DrawToolTheme.h"

// ---- point --------------------------------------------------------------------------------------

CPointTool::CPointTool() {
  typeName_ = "point";
  displayName_ = "PointTool";
}

// The dot grows with the bar width, kept within 2 to 8 px, and ends 2 px above point 2, leaving
// the spot itself uncovered. A bar width of 5.2 gives d = 5 and a box 4 wide (d / 2 is 2 on each
// side) and 5 tall.
void CPointTool::DrawSelection(gfx::CDC* dc) {
  if (!dc || !panel_) return;
  const int d = std::clamp(static_cast<int>(panel_->GetBarWidth() + 0.5), 2, 8);
  const int x2 = points_.right, y2 = points_.bottom;
  gfx::CRect box(x2 - d / 2, y2 - 2 - d, x2 + d / 2, y2 - 2);
  if (!RectTouchesRect(box, ChartRect())) return;
  DrawToolPainter painter(dc, colour_, size_ + 1, 0);
  painter.DrawEllipse(box);
}

int CPointTool::HitTest(int x, int y) {
  const int x2 = points_.right, y2 = points_.bottom;
  gfx::CRect box(x2 - 2, y2 - 2, x2 + 3, y2 + 3);
  gfx::CRect test = box;
  if (box.PtInRect(gfx::CPoint(x, y)) && RectTouchesRect(test, ChartRect())) return 2;
  return HitTestOutline(x, y) ? 3 : 0;
}

// ---- text ---------------------------------------------------------------------------------------

CTextTool::CTextTool() {
  typeName_ = "text";
  displayName_ = "文字工具";
  size_ = 16;
}

void CTextTool::DrawFigure(FigureContext& fc) {
  // Without text there is nothing to click, so the old rectangle must go; while editing it stays
  // as last drawn.
  if (text_.empty()) textRect_.SetRectEmpty();
  if (editing_ || text_.empty()) return;
  const FigureFont font{drawtheme::SizedFont(fontSize_)};
  const int x1 = points_.left, y1 = points_.top;
  const gfx::CSize size = fc.sink.MeasureWrapped(text_, kWrapWidth, font);
  textRect_.SetRect(x1, y1, x1 + size.cx + 8, y1 + size.cy + 8);
  fc.sink.Text(text_, textRect_, gfx::DT_EDITCONTROL | gfx::DT_WORDBREAK, colour_ & 0x00FFFFFFu, font);
}

void CTextTool::DrawSelection(gfx::CDC* dc) {
  if (dc && panel_) DrawHandle(dc, points_.right, points_.bottom, 1);
}

bool CTextTool::HitTestOutline(int x, int y) { return textRect_.PtInRect(gfx::CPoint(x, y)); }

bool CTextTool::SaveJson(Json::Value& obj) const {
  if (!CBoxTool::SaveJson(obj)) return false;
  obj["txt"] = kit::WToUtf8(text_);
  obj["size"] = fontSize_;
  return true;
}

bool CTextTool::LoadJson(const Json::Value& obj) {
  if (!CBoxTool::LoadJson(obj)) return false;
  if (obj["txt"].isString()) text_ = kit::Utf8ToW(obj["txt"].asString());
  const Json::Value& size = obj["size"];
  // A missing or non-integer size loads as 0, not as the 16 a new tool starts with, whereas a
  // missing text keeps the current one. A number out of range is pulled to 0 or 72.
  fontSize_ = size.isInt() ? std::clamp(size.asInt(), 0, 72) : 0;
  return true;
}

// ---- symbol -------------------------------------------------------------------------------------

CSymbolTool::CSymbolTool() {
  typeName_ = "symbol";
  displayName_ = "符号";
}

// The table is built once, on the first call, and lives until the program ends, so the returned
// reference stays valid. An index out of range gives the nearest end: -3 the first glyph, 57 the
// last.
const std::wstring& CSymbolTool::Glyph(int n) {
  static const std::array<std::wstring, kGlyphCount> glyphs = [] {
    std::array<std::wstring, kGlyphCount> g;
    const wchar_t codes[kGlyphCount] = {0x2160, 0x2161, 0x2162, 0x2163, 0x2164, 0x2165, 0x2166, 0x2167, 0x2168, 0x2169,
                                        0x2460, 0x2461, 0x2462, 0x2463, 0x2464, 0x2465, 0x2466, 0x2467, 0x2468, 0x2469,
                                        0x25A0, 0x25A1, 0x25B2, 0x25B3, 0x25BC, 0x25BD, 0x25C6, 0x25C7, 0x25CF, 0x25CB,
                                        0x2605, 0x2606, 0x2190, 0x2191, 0x2192, 0x2193, 0x2196, 0x2197, 0x2198, 0x2199};
    for (int i = 0; i < kGlyphCount; ++i) g[i] = std::wstring(1, codes[i]);
    return g;
  }();
  return glyphs[static_cast<size_t>(std::clamp(n, 0, kGlyphCount - 1))];
}

void CSymbolTool::SetSymbol(int kind) {
  kind_ = kind;
  if (kind == 0) colour_ = drawtheme::Color("x_color_up");
  else if (kind == 1) colour_ = drawtheme::Color("x_color_down");
}

void CSymbolTool::DrawFigure(FigureContext& fc) {
  ClearSegments();
  // Emptied first, so a kind that draws nothing can't be hit at its old place.
  symbolRect_.SetRectEmpty();
  const int x2 = points_.right, y2 = points_.bottom;
  const int s = panel_ ? static_cast<int>(panel_->GetBarWidth() + 0.5) : 0;
  const gfx::COLORREF markColour = fc.normal ? colour_ & 0x00FFFFFFu : drawtheme::Color("equal");
  if (kind_ == 0) {
    symbolRect_.SetRect(x2 - s / 2, y2, x2 + s / 2, y2 + s);
    fc.sink.Arrow(x2, y2, 1, markColour, s / 2, s / 2);
  } else if (kind_ == 1) {
    symbolRect_.SetRect(x2 - s / 2, y2 - s, x2 + s / 2, y2);
    fc.sink.Arrow(x2, y2 - s, -1, markColour, s / 2, s / 2);
  } else if (kind_ == kPriceLabel) {
    const FigureFont font{drawtheme::ChartFont("font_txt_12")};
    const std::wstring label = PriceText(Price(y2));
    const gfx::CSize extent = fc.sink.MeasureText(label, font);
    const int bw = extent.cx + 4, bh = extent.cy + 4;
    int left = x2 - 20 - bw, top = y2 - 24 - bh;
    // Each direction flips on its own when the label would pass the chart's edge: with the chart
    // starting at 0, x2 = 50 and bw = 40 give left = -10, so the label moves to 70, right of the
    // point.
    if (left < fc.chart.left) left = x2 + 20;
    if (top < fc.chart.top) top = y2 + 24;
    const gfx::CRect marker(x2 - 2, y2 - 2, x2 + 2, y2 + 2);
    symbolRect_.SetRect(left, top, left + bw, top + bh);
    const gfx::CPoint boxCentre = symbolRect_.CenterPoint(), markerCentre = marker.CenterPoint();
    // Points go in by pairs, one pair a line: the leader, then the left, bottom, right and top
    // sides. HitTestOutline hands this kind on to the base class as well.
    for (gfx::CPoint p : {boxCentre, markerCentre, gfx::CPoint(left, top), gfx::CPoint(left, top + bh),
                          gfx::CPoint(left, top + bh), gfx::CPoint(left + bw, top + bh), gfx::CPoint(left + bw, top + bh),
                          gfx::CPoint(left + bw, top), gfx::CPoint(left + bw, top), gfx::CPoint(left, top)})
      Record(p);
    // Drawn before the fills, which then cover its two ends.
    fc.sink.Line(boxCentre, markerCentre, FigurePen::Pen);
    const gfx::COLORREF fill = gfx::RGB(186, 69, 151);
    fc.sink.Fill(marker, fill);
    fc.sink.Fill(symbolRect_, fill);
    fc.sink.Text(label, symbolRect_, gfx::DT_SINGLELINE | gfx::DT_VCENTER | gfx::DT_CENTER,
                 fc.normal ? gfx::RGB(0, 0, 0) : drawtheme::Color("text"), font);
  } else if (kind_ >= 2 && kind_ <= 41) {
    const FigureFont font{drawtheme::ChartFont("font_txt_12")};
    const std::wstring& glyph = Glyph(kind_ - 2);
    const gfx::CSize extent = fc.sink.MeasureText(glyph, font);
    symbolRect_.SetRect(x2, y2 - extent.cy - 1, x2 + extent.cx + 1, y2);
    fc.sink.Text(glyph, symbolRect_, gfx::DT_SINGLELINE | gfx::DT_VCENTER | gfx::DT_CENTER,
                 fc.normal ? std::optional<gfx::COLORREF>() : drawtheme::Color("equal"), font);
  }
}

bool CSymbolTool::HitTestOutline(int x, int y) {
  if (symbolRect_.PtInRect(gfx::CPoint(x, y))) return true;
  return kind_ == kPriceLabel && CBoxTool::HitTestOutline(x, y);
}

bool CSymbolTool::SaveJson(Json::Value& obj) const {
  if (!CBoxTool::SaveJson(obj)) return false;
  obj["bn"] = kind_;
  return true;
}

bool CSymbolTool::LoadJson(const Json::Value& obj) {
  if (!CBoxTool::LoadJson(obj)) return false;
  // Stored directly and not through SetSymbol, so loading an arrow doesn't reset its colour to the
  // theme's.
  if (obj["bn"].isInt()) kind_ = obj["bn"].asInt();
  return true;
}
