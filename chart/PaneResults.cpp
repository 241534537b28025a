// How a pane draws its indicator result: every output line in the shape of its style, then
// every painting element in the shape of its kind. Runs under the pane mutex.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chart/ChartColors.h"
#include "chart/ChartEx.h"
#include "chart/LineRenderer.h"
#include "formula/runtime/ResultSet.h"

namespace chart {

namespace {

// Turns an element's stored colour into one that can be drawn, with black in place of near white.
// All three parts have to be above 241: 0xF2F2F2 turns black, while 0xF1F1F1 stays as it is. What
// remains is cut to 24 bits.
gfx::COLORREF ResolveColor(int32_t color) {
  const uint32_t c = static_cast<uint32_t>(color);
  if (c == 0x1FFFFFF) return 0;
  if (GetRValue(c) > 241 && GetGValue(c) > 241 && GetBValue(c) > 241) return 0;
  return c & 0xFFFFFF;
}

// An output line's values as doubles by bar, read where they are: NaN where a bar has none; a
// number stands for every bar held. A paint reads only the bars in view, of thousands held.
class LineValues {
 public:
  // A line that is neither a number nor has a series keeps size 0, so empty() is true and the
  // caller passes over it.
  LineValues(OutputLine* line, int barCount) {
    if (line->IsNumber()) {
      number_ = line->GetNumber();
      isNumber_ = true;
      size_ = barCount;
    } else if ((series_ = line->GetSeries())) {
      size_ = static_cast<int>(series_->size());
    }
  }
  bool empty() const { return size_ <= 0; }
  int size() const { return size_; }
  // Does not check the index: for a series it must lie in [0, size()). The usable test in
  // DrawOutputs does this before it reads.
  double operator[](int i) const {
    if (isNumber_) return number_;
    const float f = (*series_)[static_cast<size_t>(i)];
    // The marker for a missing value becomes NaN, so callers need only one test, whatever the
    // source of the line.
    return IsEmptyValue(f) ? std::nan("") : f;
  }

 private:
  FloatSeries series_;
  double number_ = 0;
  bool isNumber_ = false;
  int size_ = 0;
};

}  // namespace

// Draws the output lines in their order, so later lines lie over earlier ones. Each line is
// matched with the user's style first, then drawn in the shape its own style number asks for.
void CChartEx::DrawOutputs(gfx::CDC* dc) {
  OutputLineList lines = state_->result->GetLines();
  if (!lines) return;
  const ChartColors& colors = ChartColors::Get();
  const int begin = std::max(context_->GetVisibleBegin(), context_->GetDataBegin());
  const int end = std::min(context_->GetVisibleEnd(), context_->GetBarCount());
  const double barWidth = context_->GetBarWidth();
  // The row of zero in two mappings: ValueToYClamped, which also places the candles, and IndY,
  // which places the indicator's values. The stick shapes below differ in which of them they start
  // from.
  const int zeroPrice = ValueToYClamped(0);
  const int zeroValue = IndY(0);
  // A repaint of a few columns draws only the sticks in them.
  gfx::CRect clip;
  dc->GetClipBox(&clip);
  // The position of the line among the styles. Null and hidden lines count, string lines do not:
  // in the order string, A, B, line A takes style 0 and B style 1. A wrong count here would shift
  // the colours of all lines that follow.
  int drawn = 0;
  for (OutputLine* line : *lines) {
    if (!line) {
      ++drawn;
      continue;
    }
    if (line->IsString()) continue;
    // The user's line styles, by line: hidden lines are not drawn, colours replace the table's.
    const bool styled = drawn < static_cast<int>(settings_.styles.size());
    if (styled && !settings_.styles[static_cast<size_t>(drawn)].enable) {
      ++drawn;
      continue;
    }
    const gfx::COLORREF color =
        styled ? colors.StyledLineColor(drawn, settings_.styles[static_cast<size_t>(drawn)].colorValue) : colors.LineColor(drawn);
    const int style = line->GetStyle();
    const int thick = line->GetThick();
    const LineValues v(line, context_->GetLoadedCount());
    // Counted before the tests below, so a line that turns out to have nothing to draw still keeps
    // its place among the styles.
    ++drawn;
    if (v.empty()) continue;
    // A constant is drawn only as a line or as dots; the stick and circle shapes leave it out.
    if (line->IsNumber() && style != 1 && style != 9) continue;
    // The range test comes first and guards the read. A series can be shorter than the range of
    // bars in view, and the bars beyond its end then count as missing.
    auto usable = [&](int i) { return i >= 0 && i < v.size() && !std::isnan(v[i]); };
    switch (style) {
      case 1: {  // LINE
        if (thick == 0) break;
        std::vector<gfx::PointF> points;
        points.reserve(static_cast<size_t>(std::max(0, end - begin)));
        for (int i = begin; i < end; ++i) {
          // A missing value adds no point, so the bars on both sides of it become neighbours in
          // the list passed on.
          if (!usable(i)) continue;
          float y = static_cast<float>(axis2_.ValueToPos(v[i], true));
          points.push_back({static_cast<float>(context_->IndexToX(i, barWidth)), y});
        }
        DrawSeriesLine(dc, points, color);
        break;
      }
      case 11: {  // VOLSTICK
        // The same half width as in DrawCandles, so the sticks are as wide as the candle bodies.
        const int h = static_cast<int>(barWidth / 2.75);
        gfx::CBrush frame(colors.Up());
        const gfx::COLORREF down = colors.Down();
        for (int i = begin; i < end; ++i) {
          if (!usable(i)) continue;
          const int x = context_->IndexToX(i, barWidth);
          if (x + h > rect_.right) break;
          if (x + h < clip.left || x - h >= clip.right) continue;
          int y = IndY(v[i]);
          // A stick that reaches the top edge of the pane is lowered by one row.
          if (y == rect_.top) y = rect_.top + 1;
          gfx::CRect r(x - h, std::min(y, zeroPrice), x + h + 1, std::max(y, zeroPrice));
          // The colour and shape follow the price bar, not the value: filled if the bar closed
          // below its open, framed if it closed above or level.
          if (context_->GetOpen(i) > context_->GetClose(i)) dc->FillSolidRect(r, down);
          else dc->FrameRect(r, &frame);
        }
        break;
      }
      case 3: {  // COLORSTICK
        if (thick == 0) break;
        const gfx::COLORREF up = colors.Up(), down = colors.Down();
        // The sticks are collected first and handed over in one call, instead of one call for each
        // bar.
        std::vector<ColumnStick> sticks;
        sticks.reserve(static_cast<size_t>(std::max(0, end - begin)));
        for (int i = begin; i < end; ++i) {
          const int x = context_->IndexToX(i, barWidth);
          // A stick takes the columns from x to x + thick, to the right of the bar's position and
          // not centred on it, and the clip test follows that.
          if (x + thick <= clip.left || x >= clip.right || !usable(i)) continue;
          const int y = IndY(v[i]);
          // The extra row at the bottom keeps a value of zero visible as a stick one pixel high.
          // Zero itself takes the falling colour, as only values above it count as up.
          sticks.push_back({x, std::min(y, zeroValue), std::max(y, zeroValue) + 1, v[i] > 0 ? up : down});
        }
        DrawColumnSticks(dc, sticks, thick);
        break;
      }
      case 2: {  // CIRCLEDOT
        if (thick == 0) break;
        gfx::CPen pen(gfx::PS_SOLID, std::max(thick - 1, 0), color);
        gfx::CPen* old = dc->SelectObject(&pen);
        // The null brush leaves the circles open, so whatever lies behind them stays visible.
        gfx::CGdiObject* oldBrush = dc->SelectStockObject(gfx::NULL_BRUSH);
        for (int i = begin; i < end; ++i) {
          if (!usable(i)) continue;
          const int x = context_->IndexToX(i, barWidth), y = IndY(v[i]);
          // Right and bottom are exclusive, so the circle is 5 pixels across with the value at its
          // centre.
          dc->Ellipse(x - 2, y - 2, x + 3, y + 3);
        }
        // SelectStockObject returns the old object by its base type, so it is cast back to the
        // brush it was. Brush and pen are both put back before the local pen is destroyed.
        dc->SelectObject(static_cast<gfx::CBrush*>(oldBrush));
        dc->SelectObject(old);
        break;
      }
      // Both styles draw a stick from the value to the zero row; style 8 also joins the tops of
      // neighbouring sticks.
      case 10:  // STICK
      case 8: {  // LINESTICK
        if (thick == 0) break;
        gfx::CPen pen(gfx::PS_SOLID, thick, color);
        gfx::CPen* old = dc->SelectObject(&pen);
        bool havePrev = false;
        gfx::CPoint prev;
        for (int i = begin; i < end; ++i) {
          if (!usable(i)) continue;
          const int x = context_->IndexToX(i, barWidth), y = IndY(v[i]);
          dc->MoveTo(x, y);
          dc->LineTo(x, zeroPrice);
          if (style == 8) {
            if (havePrev) {
              // The stick has just moved the current position down to the zero row, so the joining
              // line has to set its own start.
              dc->MoveTo(prev);
              dc->LineTo(x, y);
            }
            // Kept only for usable bars, so the joining line runs straight across a gap.
            prev = gfx::CPoint(x, y);
            havePrev = true;
          }
        }
        dc->SelectObject(old);
        break;
      }
      // Filled dots with the thickness as their radius: 3 gives a box 6 pixels wide around the
      // value. A constant comes here too and puts a dot on every bar in view.
      case 9: {  // POINTDOT
        if (thick == 0) break;
        gfx::CPen pen(gfx::PS_SOLID, 1, color);
        gfx::CBrush brush(color);
        gfx::CPen* old = dc->SelectObject(&pen);
        gfx::CBrush* oldBrush = dc->SelectObject(&brush);
        for (int i = begin; i < end; ++i) {
          if (!usable(i)) continue;
          const int x = context_->IndexToX(i, barWidth), y = IndY(v[i]);
          dc->Ellipse(x - thick, y - thick, x + thick, y + thick);
        }
        dc->SelectObject(oldBrush);
        dc->SelectObject(old);
        break;
      }
      default:
        break;
    }
  }
}

// Draws the painting elements in their order, so later ones cover earlier ones. GetKind decides
// which type the element is cast to, so kind and type have to agree. Each case puts back the pens,
// brushes and modes it changed before it leaves.
void CChartEx::DrawElements(gfx::CDC* dc) {
  ElementList elements = state_->result->GetElements();
  if (!elements) return;
  const ChartColors& colors = ChartColors::Get();
  const double barWidth = context_->GetBarWidth();
  const gfx::CRect& ar = axis2_.GetRect();
  for (IPaintingElement* element : *elements) {
    if (!element) continue;
    PositionHolder holder = element->GetPositions();
    if (!holder) continue;
    // A reference into what the holder holds, so the holder has to stay in scope as long as the
    // positions are read.
    const PositionVector& pos = *holder;
    switch (element->GetKind()) {
      case PEK_STICKLINE: {
        auto* e = static_cast<StickLineElement*>(element);
        if (e->thickness == 0 || !e->secondPrices) break;
        const gfx::COLORREF color = ResolveColor(e->color);
        gfx::CPen pen(gfx::PS_SOLID, e->thickness, color);
        gfx::CBrush brush(color);
        gfx::CPen* old = dc->SelectObject(&pen);
        gfx::CGdiObject* oldBrush =
            e->filled ? static_cast<gfx::CGdiObject*>(dc->SelectObject(&brush)) : dc->SelectStockObject(gfx::NULL_BRUSH);
        // The two lists are read in step, and the shorter one ends the loop.
        for (size_t s = 0; s < pos.size() && s < e->secondPrices->size(); ++s) {
          const int b = static_cast<int>(pos[s].bar);
          if (!IsVisibleBar(b) || IsEmptyValue(pos[s].value) || IsEmptyValue((*e->secondPrices)[s])) continue;
          // The element's width is in tenths of a bar: at a bar width of 8, a width of 5 gives 4
          // pixels. The minimum of 1 keeps sticks visible when the bars are narrow.
          const int w = std::max(1, static_cast<int>(barWidth * e->width / 10));
          const int x = context_->IndexToX(b);
          const int y1 = IndY(pos[s].value), y2 = IndY((*e->secondPrices)[s]);
          // The prices may come in either order, so they are sorted into top and bottom. The added
          // 1 makes up for the exclusive lower edge, so equal prices still give a height.
          dc->Rectangle(x - w / 2, std::min(y1, y2), x - w / 2 + w + 1, std::max(y1, y2) + 1);
        }
        dc->SelectObject(static_cast<gfx::CBrush*>(oldBrush));
        dc->SelectObject(old);
        break;
      }
      case PEK_DRAWLINE: {
        auto* e = static_cast<LineElement*>(element);
        gfx::CPen pen(gfx::PS_SOLID, e->thickness, ResolveColor(e->color));
        gfx::CPen* old = dc->SelectObject(&pen);
        bool haveStart = false;
        gfx::CPoint start;
        float startValue = 0;
        for (const tagElementPosition& p : pos) {
          const int b = static_cast<int>(p.bar);
          if (!IsVisibleBar(b) || IsEmptyValue(p.value)) continue;
          const gfx::CPoint pt(context_->IndexToX(b), IndY(p.value));
          if (!haveStart || static_cast<int>(startValue) < 0) {
            start = pt;
            startValue = p.value;
            haveStart = true;
            continue;
          }
          gfx::CPoint endPt = pt;
          // Carries the segment on past its second point to the edge of the pane; with other
          // values of extend it ends at that point. A level line goes to the right edge, a sloping
          // one to the top or bottom, whichever it heads for.
          if (e->extend == 1) {
            const int dx = pt.x - start.x, dy = pt.y - start.y;
            if (dy == 0) endPt.x = rect_.right;
            else if (dy < 0) {
              endPt.y = ar.top;
              // Finds x where the line meets the top edge. From (100, 200) through (110, 180) with
              // the top at 0: 200 * 10 / 20 = 100, so x is 200. Multiplying before dividing keeps
              // the precision in whole numbers, and dy cannot be 0 in this branch.
              if (dx) endPt.x = start.x + (start.y - ar.top) * dx / -dy;
            } else {
              endPt.y = ar.bottom;
              if (dx) endPt.x = start.x + (ar.bottom - start.y) * dx / dy;
            }
          }
          dc->MoveTo(start);
          dc->LineTo(endPt);
          // The start is used up, so the next usable position opens a new segment instead of
          // continuing this one.
          haveStart = false;
        }
        dc->SelectObject(old);
        break;
      }
      case PEK_DRAWCIRCLE: {
        auto* e = static_cast<CircleElement*>(element);
        // The conditions are read by the same index as the positions, so lists of unequal length
        // draw nothing at all.
        if (!e->conditions || e->conditions->size() != pos.size()) break;
        gfx::CPen pen(gfx::PS_SOLID, 1, ResolveColor(e->color));
        gfx::CPen* old = dc->SelectObject(&pen);
        gfx::CGdiObject* oldBrush = dc->SelectStockObject(gfx::NULL_BRUSH);
        for (size_t s = 0; s < pos.size(); ++s) {
          const int b = static_cast<int>(pos[s].bar);
          const float c = (*e->conditions)[s];
          // A circle needs a bar in view, a value and a condition above 0; a missing condition
          // counts as not met.
          if (!IsVisibleBar(b) || IsEmptyValue(pos[s].value) || IsEmptyValue(c) || !(c > 0)) continue;
          const int x = context_->IndexToX(b), y = IndY(pos[s].value);
          dc->Ellipse(x - 2, y - 2, x + 3, y + 3);
        }
        dc->SelectObject(static_cast<gfx::CBrush*>(oldBrush));
        dc->SelectObject(old);
        break;
      }
      case PEK_POLYLINE: {
        auto* e = static_cast<PolyLineElement*>(element);
        const gfx::COLORREF color = ResolveColor(e->color);
        gfx::CPen pen(gfx::PS_SOLID, e->thickness, color);
        gfx::CPen* old = dc->SelectObject(&pen);
        bool first = true;
        for (const tagElementPosition& p : pos) {
          const int b = static_cast<int>(p.bar);
          // A position out of view or without a value is passed over, and the line then runs
          // straight from the one before to the one after.
          if (!IsVisibleBar(b) || IsEmptyValue(p.value)) continue;
          const gfx::CPoint pt(context_->IndexToX(b), IndY(p.value));
          if (first) {
            dc->MoveTo(pt);
            // If the line starts on the last visible bar, no later bar is left to draw to, and a
            // move alone leaves no mark. The single pixel makes the point visible.
            if (b == context_->GetVisibleEnd() - 1) dc->SetPixel(pt.x, pt.y, color);
            first = false;
          } else {
            dc->LineTo(pt);
          }
        }
        dc->SelectObject(old);
        break;
      }
      case PEK_VERTLINE: {
        auto* e = static_cast<VertLineElement*>(element);
        gfx::CPen pen(gfx::PS_SOLID, e->thickness, ResolveColor(e->color));
        gfx::CPen* old = dc->SelectObject(&pen);
        for (const tagElementPosition& p : pos) {
          const int b = static_cast<int>(p.bar);
          // Only the bar matters here: the value is not tested, since the line runs the full
          // height of the pane.
          if (!IsVisibleBar(b)) continue;
          const int x = context_->IndexToX(b);
          dc->MoveTo(x, ar.top);
          dc->LineTo(x, ar.bottom);
        }
        dc->SelectObject(old);
        break;
      }
      // Writes one number at a fixed place in the pane. It takes exactly one position and one
      // number, and anything else draws nothing.
      case PEK_DRAWNUMBEREX: {
        auto* e = static_cast<NumberElement*>(element);
        if (pos.size() != 1 || !e->numbers || e->numbers->size() != 1 || IsEmptyValue((*e->numbers)[0])) break;
        // The position holds fractions of the pane here, not a bar and a value: in a pane 400
        // wide, 0.25 puts the text 100 pixels from the left.
        const int x = static_cast<int>(ar.left + ar.Width() * pos[0].bar);
        int y = static_cast<int>(ar.top + ar.Height() * pos[0].value);
        if (y < ar.top) y = ar.top;
        // Keeps the 12 rows of text inside the pane. This test comes after the one for the top, so
        // in a pane lower than 12 pixels the bottom edge decides.
        if (y + 12 > ar.bottom) y = ar.bottom - 12;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", (*e->numbers)[0]);
        gfx::CFont* oldFont = dc->SelectObject(colors.Font("font_txt_12"));
        dc->SetTextColor(ResolveColor(e->color));
        const int oldMode = dc->SetBkMode(gfx::TRANSPARENT);
        // The box always runs to the right edge, so with right alignment the text ends there and x
        // only limits how far left it may reach.
        gfx::CRect r(x, y, ar.right, y + 12);
        dc->DrawText(std::string_view(buf), &r,
                     gfx::DT_SINGLELINE | gfx::DT_VCENTER | (e->alignment ? gfx::DT_RIGHT : gfx::DT_LEFT));
        dc->SetBkMode(oldMode);
        dc->SelectObject(oldFont);
        break;
      }
      case PEK_DRAWRECTREL: {
        auto* e = static_cast<RectrelElement*>(element);
        // The element's edges are pixel offsets from the top left corner of the pane. They are
        // then cut to the pane, staying one pixel clear of its left and top edges.
        gfx::CRect r(ar.left + e->left, ar.top + e->top, ar.left + e->right, ar.top + e->bottom);
        r.left = std::max<int>(r.left, ar.left + 1);
        r.top = std::max<int>(r.top, ar.top + 1);
        r.right = std::min<int>(r.right, ar.right);
        r.bottom = std::min<int>(r.bottom, ar.bottom);
        // Colour 0 means no fill and gives a black frame. Other colours are used as they are,
        // without ResolveColor, so near white stays near white.
        if (e->color) {
          dc->FillSolidRect(r, static_cast<uint32_t>(e->color) & 0xFFFFFF);
        } else {
          gfx::CBrush black(0);
          dc->FrameRect(r, &black);
        }
        break;
      }
      // Draws candles from the element's own four series. The index into the series is the bar
      // number itself; the positions serve only to limit the count.
      case PEK_KLINE: {
        auto* e = static_cast<KLineElement*>(element);
        if (!e->opens || !e->highs || !e->lows || !e->closes) break;
        const int h = static_cast<int>(barWidth / 2.75);
        // The shortest of the lists sets the count, so no series is read past its end.
        const size_t n = std::min({pos.size(), e->opens->size(), e->highs->size(), e->lows->size(), e->closes->size()});
        for (size_t i = 0; i < n; ++i) {
          if (!IsVisibleBar(static_cast<int>(i))) continue;
          const float o = (*e->opens)[i], hi = (*e->highs)[i], lo = (*e->lows)[i], c = (*e->closes)[i];
          if (IsEmptyValue(o) || IsEmptyValue(hi) || IsEmptyValue(lo) || IsEmptyValue(c)) continue;
          // Serves bars with equal open and close, by the same rule as IsFalling. If there is no
          // previous close, the bar's own open stands in and the bar counts as rising.
          const float prevClose = i > 0 && !IsEmptyValue((*e->closes)[i - 1]) ? (*e->closes)[i - 1] : o;
          const bool falling = o > c || (o == c && c < prevClose);
          const gfx::COLORREF color = falling ? colors.Down() : colors.Up();
          const int x = context_->IndexToX(static_cast<int>(i));
          const int yo = IndY(o), yc = IndY(c), yh = IndY(hi), yl = IndY(lo);
          const int top = std::min(yo, yc), bottom = std::max(yo, yc) + 1;
          dc->FillSolidRect(gfx::CRect(x, yh, x + 1, top), color);
          dc->FillSolidRect(gfx::CRect(x, bottom, x + 1, yl + 1), color);
          dc->FillSolidRect(gfx::CRect(x - h, top, x + h + 1, bottom), color);
        }
        break;
      }
      // Fills the space between two bands, one hexagon per bar, each in its own colour. A hexagon
      // reaches halfway to the neighbours on both sides, so the pieces of adjacent bars meet
      // without a gap.
      case PEK_FILLRGN: {
        auto* e = static_cast<FillRGNElement*>(element);
        if (!e->band1 || !e->band2 || e->band1->size() != pos.size() || e->band2->size() != pos.size()) break;
        const int oldFill = dc->SetPolyFillMode(gfx::ALTERNATE);
        // The null pen leaves the pieces without outlines, which would otherwise show as lines
        // between the bars.
        gfx::CPen none(gfx::PS_NULL, 0, 0);
        gfx::CPen* oldPen = dc->SelectObject(&none);
        for (size_t p = 0; p < pos.size(); ++p) {
          const int b = static_cast<int>(pos[p].bar);
          const float a1 = (*e->band1)[p], a2 = (*e->band2)[p];
          if (!IsVisibleBar(b) || IsEmptyValue(a1) || IsEmptyValue(a2)) continue;
          // The neighbours' indexes. Where there is no neighbour in the list or in the data, the
          // bar stands in for itself, and the band runs level to that side.
          const size_t pp = (p == 0 || b - 1 < context_->GetDataBegin()) ? p : p - 1;
          const size_t np = (p + 1 >= pos.size() || b + 1 >= context_->GetBarCount()) ? p : p + 1;
          // The height of a band at a neighbour. If the neighbour has no value there, this bar's
          // value of the same band is taken; SharesWith tells which of the two bands was passed.
          auto y = [&](const FloatSeries& band, size_t i) {
            const float v = (*band)[i];
            return IndY(IsEmptyValue(v) ? (band.SharesWith(e->band1) ? a1 : a2) : v);
          };
          const int x = context_->IndexToX(b), xl = context_->IndexToX(b - 1), xr = context_->IndexToX(b + 1);
          const int y1 = IndY(a1), y2 = IndY(a2);
          // The corners go along the first band from left to right and back along the second. With
          // bars at 90, 100 and 110, the piece of the middle one runs from 95 to 105. The heights
          // at these edges are averages of both bars, so the next piece starts at the same points.
          const gfx::CPoint hexagon[6] = {{(xl + x) / 2, (y(e->band1, pp) + y1) / 2}, {x, y1},
                                          {(x + xr) / 2, (y1 + y(e->band1, np)) / 2},
                                          {(x + xr) / 2, (y2 + y(e->band2, np)) / 2}, {x, y2},
                                          {(xl + x) / 2, (y(e->band2, pp) + y2) / 2}};
          // The value picks the colour after it is cut to a whole number, so 0.5 counts as 0 and
          // takes color2.
          gfx::CBrush brush((static_cast<int>(pos[p].value) != 0 ? static_cast<uint32_t>(e->color1)
                                                                  : static_cast<uint32_t>(e->color2)) & 0xFFFFFF);
          gfx::CBrush* oldBrush = dc->SelectObject(&brush);
          dc->Polygon(hexagon, 6);
          // The brush is made anew for each bar and destroyed at the end of the pass, so it has to
          // be deselected here and not after the loop.
          dc->SelectObject(oldBrush);
        }
        dc->SelectObject(oldPen);
        dc->SetPolyFillMode(oldFill);
        break;
      }
      default:
        break;  // bitmaps, texts, icons, buy/sell marks: not drawn on the chart
    }
  }
}

}  // namespace chart
