/*
 * Keeps one chart's bars, view and pixel mapping in step and tells the listeners when they change.
 * New bars come in through SetBars, or through bars_ followed by RefreshFromBars, which numbers
 * the change, moves the view and ends in NotifyDataChanged. The generation number and the short
 * list of tail changes let a reader ask FirstChangedBarSince how little it must work out again.
 * The pixel methods rest on GetBarWidth, so they follow the current zoom and plot rectangle.
 */
#include "chart/ChartContext.h"

#include <algorithm>

#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"

namespace chart {

CChartContext::CChartContext() : axeX_(this) {}

CChartContext::~CChartContext() = default;

int CChartContext::GetGoodsId() const { return goods_ ? goods_->GetId() : 0; }

void CChartContext::SetGoods(int goodsId) {
  if (goods_ && goods_->GetId() == goodsId) return;
  goods_ = goodsId ? CGoodsManagerNew::GetInstance().GetGoods(goodsId, 0) : nullptr;
  // The old instrument's price overrides and index ranges go before the listeners are told,
  // because they may read the context back from inside the call. The zoom (visibleCount_) is kept.
  rangeHigh_ = kNoRangeHigh;
  rangeLow_ = kNoRangeLow;
  visibleBegin_ = dataBegin_ = dataEnd_ = visibleEnd_ = barCount_ = 0;
  bars_.clear();
  NoteBarsChanged();
  ForEachListener([](IChartEventNotify* l) {
    l->OnGoodsChanged();
    l->OnUpdated();
  });
}

void CChartContext::SetBars(const std::vector<KData>& bars) {
  bars_ = bars;
  RefreshFromBars();
}

// Takes the count from bars_ and fits the view to it. An empty list returns early, without telling
// the listeners.
void CChartContext::RefreshFromBars() {
  NoteBarsChanged();
  const int old = barCount_;
  barCount_ = dataEnd_ = static_cast<int>(bars_.size());
  if (barCount_ == 0) return;
  dataBegin_ = 0;
  // A view that ended at the newest bar keeps following it; one scrolled back stays. With 50 bars
  // on screen, 150..200 becomes 151..201 when bar 201 arrives.
  if (barCount_ != old && (visibleEnd_ == old || old == 0)) visibleEnd_ = barCount_;
  if (barCount_ != old || visibleEnd_ == 0) FitVisibleRange();
  if (barCount_ != old) ForEachListener([](IChartEventNotify* l) { l->OnDataRangeChanged(); });
  NotifyDataChanged();
}

void CChartContext::NoteBarsChanged() {
  // Enough for the ticks between two calculations of a busy pane; older ones mean a rebuild.
  constexpr size_t kKeptChanges = 64;
  ++generation_;
  if (tailFrom_ >= 0) {
    tailChanges_.emplace_back(generation_, tailFrom_);
    if (tailChanges_.size() > kKeptChanges) tailChanges_.pop_front();
  } else {
    replacedGeneration_ = generation_;
    tailChanges_.clear();
  }
  // The tail mark holds for one refresh only; the next one counts as a replacement unless it is
  // set again.
  tailFrom_ = -1;
}

int CChartContext::FirstChangedBarSince(uint64_t generation) const {
  const int count = static_cast<int>(bars_.size());
  if (generation == generation_) return count;
  // A number ahead of the current one, such as the ~0 that callers start with, means "never seen"
  // and gives -1.
  if (generation > generation_ || generation < replacedGeneration_) return -1;
  // Every generation after `generation` must be a recorded tail change.
  if (tailChanges_.empty() || tailChanges_.front().first > generation + 1) return -1;
  // With changes 11 (from bar 99) and 12 (from bar 100) recorded, asking since 10 gives 99. Asking
  // since 9 would already have given -1, as change 10 is not in the list.
  int first = count;
  for (const auto& [changed, from] : tailChanges_)
    if (changed > generation) first = std::min(first, from);
  return first;
}

const KData* CChartContext::GetBar(int i) const {
  if (i < 0 || i >= static_cast<int>(bars_.size())) return nullptr;
  return &bars_[i];
}

int64_t CChartContext::GetBarTime(int i) const {
  auto b = GetBar(i);
  return b ? b->start : 0;
}
double CChartContext::GetOpen(int i) const {
  auto b = GetBar(i);
  return b ? b->open : 0.0;
}
double CChartContext::GetHigh(int i) const {
  auto b = GetBar(i);
  return b ? b->high : 0.0;
}
double CChartContext::GetLow(int i) const {
  auto b = GetBar(i);
  return b ? b->low : 0.0;
}
double CChartContext::GetClose(int i) const {
  auto b = GetBar(i);
  return b ? b->close : 0.0;
}

int CChartContext::TimeToIndex(int64_t t) const {
  // The binary search needs the bars in ascending order of end. A time equal to a bar's end
  // belongs to the next bar, and one before the first bar gives the first.
  auto it = std::upper_bound(bars_.begin(), bars_.end(), t,
                             [](int64_t time, const KData& bar) { return time < bar.end; });
  if (it == bars_.end()) return -1;
  return static_cast<int>(it - bars_.begin()) + dataBegin_;
}

void CChartContext::SetVisibleRange(int begin, int end) {
  if (begin == visibleBegin_ && end == visibleEnd_) return;
  visibleBegin_ = std::max(begin, 0);
  visibleEnd_ = end;
  ForEachListener([](IChartEventNotify* l) { l->OnVisibleRangeChanged(); });
  NotifyDataChanged();
}

void CChartContext::FitVisibleRange() {
  if (visibleCount_ < 20 && static_cast<unsigned>(barCount_) > visibleCount_) {
    visibleCount_ = barCount_ > wantedCount_ ? static_cast<unsigned>(wantedCount_) : std::min(barCount_, 20);
  }
  int end = visibleEnd_;
  if (visibleBegin_ > barCount_) end = barCount_;
  int begin = end - static_cast<int>(visibleCount_);
  // With fewer bars than the zoom asks for, the range runs past the newest bar: 50 wanted and end
  // 30 would begin at -20, so it becomes 0..50.
  if (begin < 0) {
    begin = 0;
    end = static_cast<int>(visibleCount_);
  }
  SetVisibleRange(begin, end);
}

// Tells the listeners at once when the bars from `first` on are held; otherwise it asks for them
// through RequestBars.
void CChartContext::CheckHistory(int first) {
  if (first >= dataBegin_) {
    NotifyDataChanged();
    return;
  }
  RequestBars();
}

double CChartContext::GetBarWidth() const {
  // The free bars on the right share the width: a plot 1002 pixels wide with 90 bars and a margin
  // of 10 gives 10 pixels a bar. A plot narrower than 2 pixels gives a negative width, which is
  // why the callers test for it.
  unsigned divisor = visibleCount_ + static_cast<unsigned>(GetRightMargin());
  if (divisor == 0) divisor = 1;
  return static_cast<double>(static_cast<float>(plotRect_.Width() - 2) / static_cast<float>(divisor));
}

void CChartContext::SetPlotRect(const gfx::CRect& rect) {
  plotRect_ = rect;
  axeX_.SetRect(rect);
  axeX_.CalcLabels();
}

int CChartContext::DataIndexToX(int i) const {
  return plotRect_.left + static_cast<int>(GetBarWidth() * (i - visibleBegin_ + 0.5)) + 1;
}

int CChartContext::XToIndex(int x) const {
  if (plotRect_.IsRectEmpty() || x > plotRect_.right || x < plotRect_.left || dataEnd_ == 0 || dataBegin_ > barCount_)
    return -1;
  const double w = GetBarWidth();
  if (w <= 0) return -1;
  // Undoes DataIndexToX: with left 0, 10 pixels a bar and the view from bar 100, x 36 gives 103.5
  // and so bar 103.
  int i = static_cast<int>((x - plotRect_.left - 1) / w + visibleBegin_);
  if (i < visibleBegin_) i = visibleBegin_;
  // Room to the right of the newest bar counts as that bar: with 30 bars in a view of 0..50, the
  // place of bar 40 gives 29.
  const int last = std::min(dataEnd_, visibleEnd_) - 1;
  if (i >= dataEnd_) i = last;
  return i < visibleEnd_ ? i : last;
}

int CChartContext::XToDataIndex(int x) const {
  if (plotRect_.IsRectEmpty() || dataEnd_ == 0 || barCount_ < dataBegin_) return -1;
  const double w = GetBarWidth();
  if (w <= 0) return -1;
  const int i = static_cast<int>((x - plotRect_.left - 1) / w + visibleBegin_);
  // Clamped to the bars held, not to the view, so the result may lie off screen.
  return std::clamp(i, dataBegin_, dataEnd_ - 1);
}

int CChartContext::GetTimeAtX(int x) const {
  const int i = XToDataIndex(x);
  if (i < 0) return -1;
  return static_cast<int>(static_cast<uint32_t>(GetBarTime(i)));
}

// Limited at the upper end only, so -1 (no bar) passes through; with no bars, any index from 0 up
// becomes -1 too.
void CChartContext::SetCrossIndex(int i) {
  if (i > visibleEnd_ - 1) i = visibleEnd_ - 1;
  if (i > dataEnd_ - 1) i = dataEnd_ - 1;
  crossIndex_ = i;
}

void CChartContext::SetShowPrice(int on) {
  showPrice_ = on;
  if (!on) crossLocked_ = 0;
}

void CChartContext::AddListener(IChartEventNotify* listener) {
  // A listener added twice would be told twice of each event, so a repeat is ignored, as is null.
  if (!listener || std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
  listeners_.push_back(listener);
}

void CChartContext::RemoveListener(IChartEventNotify* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

std::vector<double> CChartContext::LabelKey() const {
  return {double(reinterpret_cast<uintptr_t>(goods_)), double(period_), double(visibleBegin_), double(visibleEnd_),
          double(dataBegin_), double(barCount_), double(bars_.size()), double(plotRect_.left), double(plotRect_.top),
          double(plotRect_.right), double(plotRect_.bottom), GetBarWidth()};
}

void CChartContext::NotifyDataChanged() {
  std::vector<double> key = LabelKey();
  // Labels are laid out again only when the view, size or bar count differs or the bars were
  // replaced. The first call does so in any case, as labeledGeneration_ starts at ~0.
  if (key != labeledKey_ || FirstChangedBarSince(labeledGeneration_) < 0) {
    axeX_.CalcLabels();
    labeledKey_ = std::move(key);
  }
  // Moved on even when the labels are kept, so that the short list of tail changes still reaches
  // back to it at the next call.
  labeledGeneration_ = generation_;
  ForEachListener([](IChartEventNotify* l) {
    l->OnDataChanged();
    l->OnUpdated();
  });
}

void CChartContext::NotifyOwner() {
  // SendMessage returns only after the owner has handled the message, so the owner may call back
  // into this context meanwhile.
  if (owner_ && win::IsWindow(owner_)) win::SendMessage(owner_, WM_CHART_OWNER_NOTIFY, 0, 0);
}

}  // namespace chart
