// What a pane drew last, compared with what it would draw now: a live quote moves the newest
// bar and the last values of the indicator lines, and the block repaints only the columns from
// the first bar that differs.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "chart/ChartColors.h"
#include "chart/ChartEx.h"
#include "chart/LineRenderer.h"
#include "formula/runtime/ResultSet.h"

namespace chart {

namespace {

// The first of n values at which a and b differ bit for bit, n when none does; compared in
// blocks first, since nearly always nothing differs (at every repaint of thousands of bars).
template <class T>
size_t FirstDifference(const T* a, const T* b, size_t n) {
  constexpr size_t kBlock = 256;
  for (size_t at = 0; at < n; at += kBlock) {
    const size_t count = std::min(kBlock, n - at);
    // Comparing bits lets a NaN equal an identical NaN, while 0.0 and -0.0 count as different.
    // Past this line the block is known to differ, so the search below stops inside it.
    if (std::memcmp(a + at, b + at, count * sizeof(T)) == 0) continue;
    while (std::memcmp(a + at, b + at, sizeof(T)) == 0) ++at;
    return at;
  }
  return n;
}

}  // namespace

// Records what FirstChangeSincePaint compares: in scalars what affects the picture as a whole, in
// bars four prices per bar, in lines the look and values of each output. The caller holds
// state_->mutex and has checked context_.
void CChartEx::Snapshot(Painted& out) const {
  const CChartContext& c = *context_;
  const int begin = std::max(c.GetVisibleBegin(), c.GetDataBegin());
  const int end = std::min(c.GetVisibleEnd(), c.GetBarCount());
  const gfx::CRect& plot = c.GetPlotRect();
  const gfx::CRect& axis = axis1_.GetRect();
  out.scalars = {double(rect_.left), double(rect_.top), double(rect_.right), double(rect_.bottom),
                 double(axis.left), double(axis.top), double(axis.right), double(axis.bottom),
                 double(plot.left), double(plot.top), double(plot.right), double(plot.bottom),
                 double(c.GetVisibleBegin()), double(c.GetVisibleEnd()), double(c.GetDataBegin()),
                 double(end), c.GetBarWidth(), double(c.GetPeriod()), double(c.GetKLineType()),
                 double(OhlcBars()), double(c.GetShowHighLow()), double(showOutputs_), double(showTitle_),
                 priceMax_, priceMin_, indMax_, indMin_, double(highIndex_), double(lowIndex_),
                 highIndex_ >= 0 ? c.GetHigh(highIndex_) : 0.0, lowIndex_ >= 0 ? c.GetLow(lowIndex_) : 0.0,
                 curPrice_[0], double(Decimals()), double(c.HasCompareSeries())};
  // The bar before the first shows whether a flat bar falls.
  out.first = std::max(begin - 1, c.GetDataBegin());
  const auto& bars = c.GetBars();
  // first can lie past end when no bar is visible; the clamp then leaves bars empty. With begin
  // 100, end 103 and data from 0, first is 99 and 16 values are stored.
  const int from = std::min(out.first, end);
  out.bars.resize(static_cast<size_t>(std::max(0, end - from)) * 4);
  double* to = out.bars.data();
  for (int i = from; i < end; ++i, to += 4) {
    const KData& b = bars[static_cast<size_t>(i)];
    to[0] = b.high;
    to[1] = b.low;
    to[2] = b.open;
    to[3] = b.close;
  }
  out.elements = false;
  const CResultSet* result = state_->result.get();
  OutputLineList lines;
  if (result && result->GetTag() == 0 && !(IsMainPane() && !showOutputs_)) {
    if (ElementList elements = result->GetElements()) out.elements = !elements->empty();
    lines = result->GetLines();
  }
  if (!lines) {
    out.lines.clear();
    return;
  }
  const ChartColors& colors = ChartColors::Get();
  out.lines.resize(lines->size());
  int drawn = 0;
  size_t k = 0;
  for (OutputLine* line : *lines) {
    Painted::Line& shot = out.lines[k++];
    // The buffer is taken out before shot is reset and handed back at the end, so its capacity
    // survives from one snapshot to the next.
    std::vector<float> values = std::move(shot.values);
    values.clear();
    shot = Painted::Line{};
    if (!line) {
      shot.style = -1;
      ++drawn;
    } else if (line->IsString()) {
      shot.style = -2;
    } else {
      // Styles and colours go by position among the outputs that are not strings; a null output
      // uses up a place. In the order line, string, line, the second line takes style 1.
      const size_t at = static_cast<size_t>(drawn++);
      const bool styled = at < settings_.styles.size();
      shot.shown = !styled || settings_.styles[at].enable;
      shot.color = styled ? colors.StyledLineColor(static_cast<int>(at), settings_.styles[at].colorValue)
                         : colors.LineColor(static_cast<int>(at));
      shot.style = line->GetStyle();
      shot.thick = line->GetThick();
      if (line->IsNumber()) {
        shot.number = true;
        values.assign(1, line->GetNumber());
      } else if (FloatSeries s = line->GetSeries()) {
        // Covers exactly the visible bars, with empty values past the series' end: begin 100, end
        // 105 and a series of 103 give three values and two empties.
        values.assign(static_cast<size_t>(std::max(0, end - begin)), EmptyValue());
        const int held = std::min(end, static_cast<int>(s->size()));
        if (held > begin) std::copy(s->begin() + begin, s->begin() + held, values.begin());
      }
    }
    shot.values = std::move(values);
  }
}

// Sets the baseline for the next comparison, so it belongs after the paint it describes.
void CChartEx::NotePainted() {
  if (!context_) return;
  if (!painted_) painted_ = std::make_unique<Painted>();
  std::lock_guard<std::mutex> lock(state_->mutex);
  Snapshot(*painted_);
}

// Returns the index of the first bar that differs, the visible end when none does, or -1 when a
// partial repaint will not do or no paint was noted. It leaves the new snapshot in now_, which
// ChangedRows reads.
int CChartEx::FirstChangeSincePaint() const {
  if (!context_ || !painted_) return -1;
  // The close area is one anti-aliased shape over every visible bar.
  if (IsMainPane() && context_->GetKLineType() == 3 && !(OhlcBars() && context_->GetPeriod() > 0)) return -1;
  if (!now_) now_ = std::make_unique<Painted>();
  Painted& now = *now_;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    Snapshot(now);
  }
  const Painted& was = *painted_;
  // Painting elements reach across bars in ways of their own.
  if (now.scalars != was.scalars || now.first != was.first || now.bars.size() != was.bars.size() ||
      now.lines.size() != was.lines.size() || now.elements || was.elements)
    return -1;
  const int begin = std::max(context_->GetVisibleBegin(), context_->GetDataBegin());
  int first = context_->GetVisibleEnd();
  // Four values make a bar: with first 99, a difference at k = 9 belongs to bar 99 + 2 = 101.
  if (const size_t k = FirstDifference(now.bars.data(), was.bars.data(), now.bars.size()); k < now.bars.size())
    first = now.first + static_cast<int>(k / 4);
  for (size_t j = 0; j < now.lines.size(); ++j) {
    const Painted::Line &a = now.lines[j], &b = was.lines[j];
    if (a.style != b.style || a.thick != b.thick || a.shown != b.shown || a.color != b.color ||
        a.number != b.number || a.values.size() != b.values.size())
      return -1;
    // A constant is drawn across the whole pane.
    if (a.number) {
      // With one value compared, a result of 0 means that it differs.
      if (FirstDifference(a.values.data(), b.values.data(), 1) == 0) return -1;
      continue;
    }
    // Only values before the earliest change so far can bring it forward: with begin 100 and first
    // 150, 50 values are compared.
    const size_t n = std::min(a.values.size(), static_cast<size_t>(std::max(0, first - begin)));
    if (const size_t k = FirstDifference(a.values.data(), b.values.data(), n); k < n) first = begin + static_cast<int>(k);
  }
  return first;
}

// How many pixels a bar's painting may reach past its place: a bar width of 12.6 and a thickest
// line of 3 give max(8, 13, 7) = 13.
int CChartEx::BarReach() const {
  int reach = std::max(kStrokeReach, static_cast<int>(context_->GetBarWidth()) + 1);
  if (painted_)
    for (const Painted::Line& line : painted_->lines) reach = std::max(reach, line.thick + 4);
  return reach;
}

// Finds the rows [top, bottom) that the bars from..last cover in either snapshot, since old marks
// must be erased as well as new ones drawn. False means the rows cannot be bounded, and top and
// bottom stay untouched. Call it after FirstChangeSincePaint, which fills now_.
bool CChartEx::ChangedRows(int from, int last, int* top, int* bottom) const {
  if (!painted_ || !now_ || context_->HasCompareSeries()) return false;
  const Painted& was = *painted_;
  const Painted& now = *now_;
  double low = INFINITY, high = -INFINITY;
  auto add = [&](double y) {
    low = std::min(low, y);
    high = std::max(high, y);
  };
  if (IsMainPane() || IsOverlayIndicator()) {
    for (const Painted* p : {&was, &now})
      for (int i = std::max(from, p->first); i <= last; ++i) {
        const size_t k = static_cast<size_t>(i - p->first) * 4;
        if (k + 4 > p->bars.size()) break;
        add(axis1_.ValueToPos(p->bars[k], true));
        add(axis1_.ValueToPos(p->bars[k + 1], true));
      }
  }
  const int begin = std::max(context_->GetVisibleBegin(), context_->GetDataBegin());
  for (size_t j = 0; j < now.lines.size(); ++j) {
    const int style = now.lines[j].style;
    if (style < 0 || now.lines[j].number) continue;  // no line, a text, or a constant that did not move
    // Only for these styles are the rows derived from the values; a new style needs its full
    // extent added below before it joins the list.
    if (style != 1 && style != 2 && style != 3 && style != 8 && style != 9 && style != 10 && style != 11) return false;
    // These styles also count the zero position, on both axes.
    if (style == 3 || style == 8 || style == 10 || style == 11) {
      add(axis1_.ValueToPos(0, true));
      add(axis2_.ValueToPos(0, true));
    }
    for (const Painted* p : {&was, &now}) {
      const std::vector<float>& values = p->lines[j].values;
      for (int i = std::max(from, begin); i <= last; ++i) {
        const size_t k = static_cast<size_t>(i - begin);
        if (k >= values.size()) break;
        if (!IsEmptyValue(values[k])) add(axis2_.ValueToPos(values[k], true));
      }
    }
  }
  // The rows are rounded outwards and widened by the reach: 40.3 to 52.1 with a reach of 8 gives
  // top 32 and bottom 62.
  const int reach = BarReach();
  // Nothing was added, so low is still above high and the range is empty.
  if (!(low <= high)) {
    *top = *bottom = 0;
    return true;
  }
  *top = static_cast<int>(std::floor(low)) - reach;
  *bottom = static_cast<int>(std::ceil(high)) + reach + 1;
  return true;
}

// Appends without clearing key. head_ counts only as present or absent, so a change inside it does
// not alter these entries.
void CChartEx::AppendBaseKey(std::vector<double>* key) const {
  key->insert(key->end(), {double(visible_), double(rect_.left), double(rect_.top), double(rect_.right),
                           double(rect_.bottom), double(marginLeft_), double(marginRight_), double(showTitle_),
                           double(titleHeight_), double(head_ != nullptr), double(isMain_),
                           double(IsOverlayIndicator())});
  axis1_.AppendKey(key);
  axis2_.AppendKey(key);
}

gfx::CRect CChartEx::TitleBandRect() const {
  return gfx::CRect(rect_.left + 1, rect_.top + 1, rect_.right - marginRight_, rect_.top + titleHeight_);
}

// Returns the part of the title band to repaint, empty when nothing in it changed or no band
// applies. Without a valid record, or with another title, that is the whole band.
gfx::CRect CChartEx::GetTitleBand() const {
  if (!showTitle_ || head_ || !context_) return gfx::CRect();
  gfx::CRect band = TitleBandRect();
  const BandShown& was = bandShown_;
  // The record holds the title as shown, so the name MA is compared as SMA.
  if (!was.valid || was.title != (name_ == L"MA" ? L"SMA" : name_)) return band;
  // Labels keep their places up to the first one whose text or colour changed.
  std::vector<BandLabel>& now = bandScratch_;
  BandLabels(context_->GetCrossIndex(), &now);
  size_t k = 0;
  while (k < now.size() && k < was.labels.size() && now[k].text == was.labels[k].text && now[k].color == was.labels[k].color)
    ++k;
  if (k == now.size() && k == was.labels.size()) return gfx::CRect();
  band.left = k < was.xs.size() ? was.xs[k] : was.end;
  // Past the end of the longer of the old and the new labels the band stays as it was.
  gfx::CDC measure;
  measure.SelectObject(ChartColors::Get().Font("font_txt_12"));
  int x = band.left;
  for (size_t j = k; j < now.size(); ++j) {
    const int w = measure.GetTextExtent(std::wstring_view(now[j].text)).cx;
    if (x + w > band.right) break;
    x += w + 12;
  }
  // The farther end is taken so that longer old text is covered too: from left 100, widths 40 and
  // 30 bring x to 194, which wins over an old end of 180 unless the band ends sooner.
  band.right = std::min<int>(band.right, std::max(x, was.end));
  return band.left < band.right ? band : gfx::CRect();
}

}  // namespace chart
