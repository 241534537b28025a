// What a pane drew last, compared with what it would draw now: a live quote moves the newest
// bar and the last values of the indicator lines, and the block repaints only the columns from
// the first bar that differs.
#include <algorithm>
#include <cstring>

#include "chart/ChartColors.h"
#include "chart/ChartEx.h"
#include "formula/runtime/ResultSet.h"

namespace chart {

namespace {

bool SameFloats(const std::vector<float>& a, const std::vector<float>& b, size_t at) {
  return std::memcmp(&a[at], &b[at], sizeof(float)) == 0;
}

}  // namespace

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
  out.bars.clear();
  const auto& bars = c.GetBars();
  for (int i = out.first; i < end; ++i)
    out.bars.insert(out.bars.end(), {bars[i].open, bars[i].high, bars[i].low, bars[i].close});
  out.lines.clear();
  out.elements = false;
  const CResultSet* result = state_->result.get();
  if (!result || result->GetTag() != 0 || (IsMainPane() && !showOutputs_)) return;
  if (ElementList elements = result->GetElements()) out.elements = !elements->empty();
  OutputLineList lines = result->GetLines();
  if (!lines) return;
  const ChartColors& colors = ChartColors::Get();
  int drawn = 0;
  for (OutputLine* line : *lines) {
    Painted::Line& shot = out.lines.emplace_back();
    if (!line) {
      shot.style = -1;
      ++drawn;
      continue;
    }
    if (line->IsString()) {
      shot.style = -2;
      continue;
    }
    const size_t at = static_cast<size_t>(drawn++);
    const bool styled = at < settings_.styles.size();
    shot.shown = !styled || settings_.styles[at].enable;
    shot.color = styled ? colors.StyledLineColor(static_cast<int>(at), settings_.styles[at].colorValue)
                        : colors.LineColor(static_cast<int>(at));
    shot.style = line->GetStyle();
    shot.thick = line->GetThick();
    if (line->IsNumber()) {
      shot.number = true;
      shot.values.assign(1, line->GetNumber());
    } else if (FloatSeries s = line->GetSeries()) {
      for (int i = begin; i < end; ++i)
        shot.values.push_back(i < static_cast<int>(s->size()) ? (*s)[i] : EmptyValue());
    }
  }
}

void CChartEx::NotePainted() {
  if (!context_) return;
  if (!painted_) painted_ = std::make_unique<Painted>();
  std::lock_guard<std::mutex> lock(state_->mutex);
  Snapshot(*painted_);
}

int CChartEx::FirstChangeSincePaint() const {
  if (!context_ || !painted_) return -1;
  // The close area is one anti-aliased shape over every visible bar.
  if (IsMainPane() && context_->GetKLineType() == 3 && !(OhlcBars() && context_->GetPeriod() > 0)) return -1;
  Painted now;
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
  for (size_t k = 0; k < now.bars.size(); ++k)
    if (now.bars[k] != was.bars[k]) {
      first = now.first + static_cast<int>(k / 4);
      break;
    }
  for (size_t j = 0; j < now.lines.size(); ++j) {
    const Painted::Line &a = now.lines[j], &b = was.lines[j];
    if (a.style != b.style || a.thick != b.thick || a.shown != b.shown || a.color != b.color ||
        a.number != b.number || a.values.size() != b.values.size())
      return -1;
    // A constant is drawn across the whole pane.
    if (a.number) {
      if (!SameFloats(a.values, b.values, 0)) return -1;
      continue;
    }
    for (size_t k = 0; k < a.values.size() && begin + static_cast<int>(k) < first; ++k)
      if (!SameFloats(a.values, b.values, k)) {
        first = begin + static_cast<int>(k);
        break;
      }
  }
  return first;
}

void CChartEx::AppendBaseKey(std::vector<double>* key) const {
  key->insert(key->end(), {double(visible_), double(rect_.left), double(rect_.top), double(rect_.right),
                           double(rect_.bottom), double(marginLeft_), double(marginRight_), double(showTitle_),
                           double(titleHeight_), double(head_ != nullptr), double(isMain_),
                           double(IsOverlayIndicator())});
  axis1_.AppendKey(key);
  axis2_.AppendKey(key);
}

gfx::CRect CChartEx::GetTitleBand() const {
  if (!showTitle_ || head_) return gfx::CRect();
  return gfx::CRect(rect_.left + 1, rect_.top + 1, rect_.right - marginRight_, rect_.top + titleHeight_);
}

}  // namespace chart
