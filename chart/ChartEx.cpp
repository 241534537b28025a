/*
 * Runs one pane of the chart: its layers, its price and indicator axes, and the calculation of its
 * indicator. Refresh sets the scales from the bars and the result held, then RequestCalc hands the
 * bars to the calculation service if the data or the view has changed. The answer goes through
 * Deliver, which stores a copy in the shared CalcState and posts WM_CHART_CALC_DONE; OnCalcDone
 * then makes that copy current and scales again. CalcState is guarded by its mutex, and its token
 * tells a current answer from one asked before a reset. The mutex is not recursive, so methods
 * that lock it must not be called while it is held.
 */
#include "chart/ChartEx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chart/ChartHooks.h"
#include "chart/Layers.h"
#include "formula/lang/IndicatorManager.h"
#include "formula/runtime/KLineSet.h"
#include "formula/runtime/ResultSet.h"
#include "formula/runtime/Technique.h"
#include "net/UserDataRequests.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/IGoods.h"

namespace chart {

namespace {

std::string Narrow(const std::wstring& w) {
  std::string s;
  // Characters from 0x80 up become '?', so names that differ only in such characters come out the
  // same.
  for (wchar_t c : w) s.push_back(static_cast<char>(c < 0x80 ? c : '?'));
  return s;
}

// Merges a value into an empty-or-set range.
void Merge(float v, float& max, float& min) {
  if (IsEmptyValue(v)) return;
  // An empty end takes the first real value, so after one value both ends are equal.
  if (IsEmptyValue(max) || v > max) max = v;
  if (IsEmptyValue(min) || v < min) min = v;
}

}  // namespace

CChartEx::CalcState::CalcState() = default;
CChartEx::CalcState::~CalcState() = default;

CChartEx::CChartEx(int isMain, CChartContext* context, win::HWND host)
    : axis1_(context), axis2_(context), isMain_(isMain), context_(context), host_(host) {
  state_->host = host;
  axis1_.SetRightSide(true);
  axis2_.SetRightSide(true);
  if (context_) context_->AddListener(this);
  // The layers and the top layer hold a plain pointer to this pane, so they must not be used after
  // it. The top layer stays outside layers_ and has to be handled separately, as in SetRect.
  layers_.push_back(std::make_shared<CLayerBackground>(context_, this));
  layers_.push_back(std::make_shared<CLayerIndicator>(context_, this));
  top_ = std::make_shared<CLayerTop>(context_, this);
}

CChartEx::~CChartEx() {
  head_.reset();
  if (context_) context_->RemoveListener(this);
  // Has to come before the lock below, because it takes the same mutex.
  ReleaseCalcData();
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Callbacks still on the way keep the CalcState alive; with the token gone, Deliver drops their
  // answers and posts nothing.
  state_->token.reset();
  state_->host = nullptr;
}

void CChartEx::Update() {
  Refresh();
  if (host_ && win::IsWindow(host_)) win::InvalidateRect(host_, nullptr, win::TRUE);
}

void CChartEx::Refresh() {
  if (context_) {
    if (context_->HasCompareSeries()) {
      curPrice_[0] = curPrice_[1] = curPrice_[2] = 0;
    } else if (IsMainPane()) {
      curPrice_[0] = context_->GetCurPrice();
      // A reference high or low below 0.0001 counts as missing and takes the previous close.
      curPrice_[1] = context_->GetCurPrice2() < 0.0001 ? curPrice_[0] : context_->GetCurPrice2();
      curPrice_[2] = context_->GetCurPrice3() < 0.0001 ? curPrice_[0] : context_->GetCurPrice3();
    }
    // Scales at once with the result still held, so the pane fits the new view before the answer
    // comes; OnCalcDone scales again.
    CalcRange();
    // New bars, and a scroll or zoom too: formulas may read the visible range (DISPSTATUS).
    if (requestedGeneration_ != context_->GetDataGeneration() || requestedBegin_ != context_->GetVisibleBegin() ||
        requestedEnd_ != context_->GetVisibleEnd())
      RequestCalc();
  }
}

// Empties the result but keeps the object and the token, so an answer on the way is still
// accepted, unlike after DropResult.
void CChartEx::ClearResult() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->result) state_->result->Clear();
  state_->arrived.reset();
}

void CChartEx::SetRect(const gfx::CRect& rect) {
  rect_ = rect;
  if (head_) head_->MoveTo(gfx::CRect(rect.left, rect.top, rect.right, rect.top + IPaneHead::kHeight));
  for (auto& layer : layers_) layer->SetRect(rect);
  Relayout();
  if (top_) top_->SetRect(rect_);
}

void CChartEx::SetShowOutputs(bool show) {
  if (show == showOutputs_) return;
  showOutputs_ = show;
  // Only the main pane's scale depends on this flag; see the overlay step of CalcRange.
  if (IsMainPane()) CalcRange();
}

void CChartEx::SetMargins(int left, int right) {
  marginLeft_ = left;
  marginRight_ = right;
  axis1_.SetLabelArea(left, right);
  axis2_.SetLabelArea(left, right);
  Relayout();
}

void CChartEx::Relayout() {
  gfx::CRect r = rect_;
  if (context_ && context_->GetChartMode() == 2) titleHeight_ = 30;
  // The height of a head wins over that of chart mode 2.
  if (head_) titleHeight_ = IPaneHead::kHeight;
  if (showTitle_) r.top += titleHeight_;
  r.top += 1;
  r.bottom -= 1;
  axis1_.SetRect(r);
  axis2_.SetRect(r);
  UpdateAxes();
}

// ---- indicator ---------------------------------------------------------------------------------

CPZIndicator* CChartEx::GetIndicator() const {
  // Looked up by name on each call instead of being kept, so callers must be ready for null.
  if (name_.empty()) return nullptr;
  return CIndicatorManager::GetInstance()->FindIndicator(Narrow(name_), false);
}

bool CChartEx::IsOverlayIndicator() const {
  CPZIndicator* ind = GetIndicator();
  return ind && ind->GetMainChart() == 1;
}

void CChartEx::CreateHead() {
  if (head_ || !ChartHooks::Get().makeHead) return;
  head_ = ChartHooks::Get().makeHead(this, IsMainPane(), host_);
  if (!head_) return;
  if (!name_.empty()) head_->SetIndicatorName(name_);
  // Lays the pane out again, since the head needs its own rectangle and changes the title height.
  SetRect(rect_);
}

void CChartEx::SetIndicator(const std::wstring& name) {
  if (!context_ || name == name_) return;
  name_ = name;
  // Starts from empty settings so that no parameter of the previous indicator is carried over. The
  // name is set after loading, which may have overwritten it.
  settings_ = IndicatorSettingsModel();
  CUserDataRequests::GetInstance().LoadIndicatorSettings(Narrow(name_), &settings_);
  settings_.name = Narrow(name_);
  if (head_) head_->SetIndicatorName(name_);
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Counts every request so far as taken, so a message already posted for the old indicator
    // makes OnCalcDone return false.
    taken_ = asked_;
    state_->result.reset();
    state_->arrived.reset();
  }
  ResetResult();
  Update();
}

void CChartEx::SetIndicatorSettings(const IndicatorSettingsModel& settings, bool save) {
  settings_ = settings;
  settings_.name = Narrow(name_);
  if (save) CUserDataRequests::GetInstance().SaveIndicatorSettings(settings_);
  Recalculate();
}

// Changes settings_ only; the lines keep their old values until the next calculation.
void CChartEx::ReloadIndicatorSettings() {
  if (name_.empty()) return;
  IndicatorSettingsModel loaded;
  CUserDataRequests::GetInstance().LoadIndicatorSettings(Narrow(name_), &loaded);
  loaded.name = Narrow(name_);
  settings_ = loaded;
}

// Goes back to a pane without a result: stand-by scales, a new token that shuts out earlier
// answers, and a request mark that makes the next Refresh calculate.
void CChartEx::ResetResult() {
  priceMax_ = 1.5;
  priceMin_ = 0.5;
  indMax_ = 1.5;
  indMin_ = 0.5;
  highIndex_ = lowIndex_ = -1;
  // No data generation equals ~0, so Refresh sees a change, and FirstChangedBarSince gives -1,
  // which RequestCalc turns into a start from bar 0.
  requestedGeneration_ = ~0ull;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->token = std::make_shared<int>(0);
    state_->result.reset();
    state_->arrived.reset();
  }
  if (context_ && context_->GetGoods()) {
    const int decimals = Decimals();
    axis1_.SetDecimals(IsMainPane() ? decimals : -1);
    axis2_.SetDecimals(IsMainPane() ? decimals : -1);
  }
}

// Drops the result and the answers on the way but, unlike ResetResult, leaves the scales and
// decimals as they are.
void CChartEx::DropResult() {
  requestedGeneration_ = ~0ull;
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->token = std::make_shared<int>(0);
  taken_ = asked_;
  state_->result.reset();
  state_->arrived.reset();
}

void CChartEx::Recalculate() {
  DropResult();
  Update();
}

// Returns 0 only without a context; 1 does not mean that a calculation was started.
int CChartEx::RequestCalc() {
  if (!context_) return 0;
  // While instruments are compared, the main pane shows no indicator result, so none is asked for.
  if (context_->HasCompareSeries() && IsMainPane()) return 1;
  const int n = context_->GetLoadedCount();
  if (n > 0) FillDataSet(n);
  DataKey key;
  if (IGoods* goods = context_->GetGoods()) {
    key.goodsId = goods->GetId();
    key.code = goods->GetCode();
    key.market = 17;
  }
  CPZIndicator* indicator = GetIndicator();
  if (!indicator || !dataSet_) return 1;
  std::weak_ptr<int> owner;
  std::weak_ptr<int> token;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Deliver stores an answer only while a result object exists, so an empty one is made before
    // asking.
    if (!state_->result) state_->result = std::make_unique<CResultSet>();
    state_->result->SetTag(0);
    state_->result->SetKey(L"");
    owner = state_->token;
    token = state_->token;
  }
  const uint64_t asked = ++asked_;
  // A live tick changes the newest bars: the service goes on from its kept state near the end
  // instead of calculating every bar again.
  const int firstChanged = std::max(context_->FirstChangedBarSince(requestedGeneration_), 0);
  // Set only after firstChanged is worked out; the other way round, FirstChangedBarSince would
  // find nothing changed and give the bar count.
  requestedGeneration_ = context_->GetDataGeneration();
  requestedBegin_ = context_->GetVisibleBegin();
  requestedEnd_ = context_->GetVisibleEnd();
  CTechnique* service = CTechnique::GetInstance();
  // The pane's own tag keeps its bars apart from another chart's of the same instrument and
  // period: a shared binding would calculate one chart's lines over the other's bars.
  const int id = service->SetData(indicator->GetName(), dataSet_.get(), nullptr, nullptr, key, 0,
                                  static_cast<int16_t>(context_->GetPeriod()), state_.get(), context_->GetDataBegin(),
                                  context_->GetBarCount());
  // A new id means a new binding; the old one has to be released before dataId_ is overwritten.
  if (id != dataId_) {
    service->ReleaseData(dataId_);
    dataId_ = id;
  }
  CalcParams params;
  indicator->GetParamValues(params);
  // The user's values by name, kept within the ranges the formula declares.
  for (const IndParamModel& p : settings_.params) {
    // Matched by name, not by position, so a saved value whose name the formula does not declare
    // is ignored. With a range of 1..100, a saved 250 is used as 100.
    for (int i = 0; i < kMaxIndicatorParams; ++i) {
      const IndicatorParam* slot = indicator->GetParam(i);
      if (!slot || !slot->IsSet() || slot->GetName() != p.name) continue;
      params[p.name] = static_cast<float>(std::clamp<double>(p.value, slot->minimum, slot->maximum));
    }
  }
  // The callbacks hold the shared state, never the pane: a pane may go while its result is
  // on the way, and a result of an earlier token is dropped.
  std::shared_ptr<CalcState> state = state_;
  // Both callbacks end in Deliver; a failure passes a null result, so the request still counts as
  // answered.
  service->CalcFrom(
      dataId_, indicator, owner, 1, &params, firstChanged,
      [state, token, asked](int, const CResultSet* rs) { Deliver(*state, token, rs, asked); },
      [state, token, asked](int, const std::string&) { Deliver(*state, token, nullptr, asked); });
  return 1;
}

// Brings the data set level with the context's bars, from the first bar that may differ. If 500
// bars were written and a tick changes bar 499 and adds bar 500, only those two are written.
void CChartEx::FillDataSet(int n) {
  // A tick changes the last bar or adds one: only those bars are written again.
  int first = -1;
  if (dataSet_ && builtBegin_ == context_->GetDataBegin()) {
    first = context_->FirstChangedBarSince(builtGeneration_);
    // Bars past the earlier count were not written, or were written as empty, so the start is held
    // back to the smaller of the two counts.
    if (first >= 0) first = std::min({first, dataSet_->Count(), builtBarCount_});
  }
  // A full rebuild is needed when the change can't be traced, the data begin has moved or the list
  // became shorter.
  if (first < 0 || n < dataSet_->Count()) {
    if (!dataSet_) dataSet_ = std::make_unique<CKLineSet>();
    dataSet_->Resize(n);
    dataTimes_.clear();
    first = 0;
    ++fullBuilds_;
  } else {
    dataSet_->Grow(n);
  }
  dataSet_->SetVisibleRange(context_->GetVisibleBegin(), context_->GetVisibleEnd());
  IGoods* goods = context_->GetGoods();
  dataSet_->SetCapital(goods ? static_cast<float>(goods->GetValue(505)) / 100 : 0.0f);
  // Must be worked out before the resize below, which makes the sizes equal.
  const bool timesChanged = static_cast<int>(dataTimes_.size()) != n || first == 0;
  dataTimes_.resize(static_cast<size_t>(n));
  const auto& bars = context_->GetBars();
  bool newTime = false;
  for (int i = first; i < n; ++i) {
    KLineBar bar{};
    if (i >= context_->GetDataBegin() && i < context_->GetBarCount()) {
      const KData& k = bars[i];
      bar.time = k.start;
      bar.open = k.open;
      bar.high = k.high;
      bar.low = k.low;
      bar.close = k.close;
    } else {
      // Places outside the data range get the empty value instead of 0, which would pass for a
      // real price.
      const double e = EmptyValue();
      bar.open = bar.high = bar.low = bar.close = bar.amount = bar.volume = e;
      for (int j = 0; j < 3; ++j)
        bar.orderVolume1[j] = bar.orderVolume2[j] = bar.orderAmount1[j] = bar.orderAmount2[j] = e;
    }
    dataSet_->SetBar(i, bar);
    // Compares before the next line overwrites the old time. A tick that only moves prices leaves
    // the flag false, and the time list is not handed over again.
    newTime |= dataTimes_[i] != bar.time;
    dataTimes_[i] = bar.time;
  }
  if (timesChanged || newTime) dataSet_->SetTimeList(dataTimes_);
  // These three say what the data set was built from; the next call compares against them to find
  // its first bar.
  builtGeneration_ = context_->GetDataGeneration();
  builtBegin_ = context_->GetDataBegin();
  builtBarCount_ = context_->GetBarCount();
}

// Works on the shared state alone, as the pane may be gone by now. An answer whose token has
// expired or been replaced is dropped without a message.
void CChartEx::Deliver(CalcState& state, const std::weak_ptr<int>& token, const CResultSet* result, uint64_t asked) {
  win::HWND host = nullptr;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    const std::shared_ptr<int> current = token.lock();
    if (!current || current != state.token) return;
    if (result && state.result) {
      // The service's result is only lent for the call, so a copy is kept. It waits in `arrived`
      // until OnCalcDone, so that painting goes on with the old result.
      auto copy = std::make_unique<CResultSet>();
      result->CopyTo(copy.get());
      state.arrived = std::move(copy);
    }
    // The maximum keeps the mark from going back if answers come out of order: 7 followed by 6
    // leaves 7.
    state.answered = std::max(state.answered, asked);
    host = state.host;
  }
  // Posted after the lock is released and without waiting for the window to handle it.
  if (host) win::PostMessage(host, WM_CHART_CALC_DONE, 0, 0);
}

// Returns true when there was a new answer, failed ones included; a failure leaves the previous
// result in place.
bool CChartEx::OnCalcDone() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    const bool arrived = state_->arrived != nullptr;
    if (state_->arrived && state_->result) state_->result = std::move(state_->arrived);
    state_->arrived.reset();
    // One call takes everything that has arrived. If requests 4 and 5 were both answered before
    // the first message is handled, that call sets taken_ to 5 and the second message returns
    // false.
    if (!arrived && taken_ >= state_->answered) return false;
    taken_ = std::max(taken_, state_->answered);
  }
  // Outside the block above because CalcRange locks the mutex itself.
  CalcRange();
  return true;
}

void CChartEx::ReleaseCalcData() {
  // The service was given a plain pointer to the data set, so the binding is released before the
  // data set is destroyed.
  if (dataId_ != -1) CTechnique::GetInstance()->ReleaseData(dataId_);
  dataId_ = -1;
  dataSet_.reset();
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->result.reset();
  state_->arrived.reset();
}

// ---- ranges ------------------------------------------------------------------------------------

int CChartEx::Decimals() const {
  IGoods* goods = context_ ? context_->GetGoods() : nullptr;
  return goods ? goods->GetDecimals() : 2;
}

// Works out the price scale from the visible bars and the indicator scale from the result, joins
// them for an overlay and passes them to the axes.
void CChartEx::CalcRange() {
  if (!context_) return;
  // In comparison the main pane sets no range of its own; its layers are only refreshed.
  if (context_->HasCompareSeries() && IsMainPane()) {
    for (auto& layer : layers_) layer->Refresh();
    return;
  }
  axis1_.SetDecimals(IsMainPane() ? Decimals() : -1);
  basePrice_ = 1.0;
  // These values stay when no bar is visible, so the axes still get a range with some height.
  priceMax_ = 0.1;
  priceMin_ = 0.05;
  highIndex_ = lowIndex_ = -1;
  const bool overlay = IsOverlayIndicator();
  const int first = context_->GetVisibleBegin(), end = context_->GetVisibleEnd();
  if (IsMainPane() || overlay) {
    bool any = false;
    const auto& bars = context_->GetBars();
    // Both ends are checked against the data, since the view may begin before it or reach past the
    // newest bar.
    for (int i = std::max(first, context_->GetDataBegin()); i < end && i < context_->GetBarCount(); ++i) {
      const KData& b = bars[i];
      if (!any) {
        any = true;
        basePrice_ = b.open;
        priceMax_ = b.high;
        priceMin_ = b.low;
        highIndex_ = lowIndex_ = i;
        continue;
      }
      // A strict comparison, so of several equal highs the earliest bar keeps the mark; the lows
      // below work alike.
      if (b.high > priceMax_) {
        priceMax_ = b.high;
        highIndex_ = i;
      }
      if (b.low < priceMin_) {
        priceMin_ = b.low;
        lowIndex_ = i;
      }
    }
  }
  // The view may reach past the newest bar (the room kept on the right); series end there.
  const int last = std::min(end, context_->GetLoadedCount()) - 1;
  float max = EmptyValue(), min = EmptyValue();
  {
    // Held while the lines and elements are read, so that the result cannot be replaced halfway.
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->result) {
      if (OutputLineList lines = state_->result->GetLines()) {
        for (OutputLine* line : *lines) {
          // Text, lines of style 13 and lines of zero thickness have no say in the scale.
          if (!line || line->IsString() || line->GetStyle() == 13 || line->GetThick() == 0) continue;
          if (line->IsNumber()) {
            Merge(line->GetNumber(), max, min);
            continue;
          }
          float lmax = EmptyValue(), lmin = EmptyValue();
          line->GetMinMax(first, last, lmax, lmin);
          // A line of style 11 takes the scale down to zero: values 3 to 8 scale as 0 to 8.
          if (line->GetStyle() == 11 && !IsEmptyValue(lmin) && lmin > 0) lmin = 0;
          Merge(lmax, max, min);
          Merge(lmin, max, min);
        }
      }
      if (ElementList elements = state_->result->GetElements()) {
        for (IPaintingElement* e : *elements) {
          if (!e || !e->GetPositions()) continue;
          float emax = EmptyValue(), emin = EmptyValue();
          e->GetMinMax(first, last, emax, emin);
          Merge(emax, max, min);
          Merge(emin, max, min);
        }
      }
    }
  }
  // Without a single value an overlay falls back on the bars' range, other indicators on 0.5 to
  // 1.5.
  if (IsEmptyValue(max) || IsEmptyValue(min)) {
    indMax_ = overlay ? priceMax_ : 1.5;
    indMin_ = overlay ? priceMin_ : 0.5;
  } else {
    indMax_ = max;
    indMin_ = min;
  }
  // Equal highs and lows would give a range of no height, so a minimal one is forced.
  if (std::fabs(priceMax_ - priceMin_) < 0.000001) priceMax_ = priceMin_ + 0.000001;
  axis1_.SetReference(IsMainPane() || overlay ? curPrice_[0] : 0);
  if (IsMainPane()) {
    // Marker prices the block wants inside the range (stop-loss, take-profit lines).
    if (context_->GetRangeHigh() != kNoRangeHigh && context_->GetRangeHigh() > priceMax_)
      priceMax_ = context_->GetRangeHigh();
    // A low of zero or less is passed over; taken as a price, it would squeeze the bars into the
    // top of the pane.
    if (context_->GetRangeLow() != kNoRangeLow && context_->GetRangeLow() > 0 && context_->GetRangeLow() < priceMin_)
      priceMin_ = context_->GetRangeLow();
  }
  // Lines the main pane does not draw leave its scale to the bars.
  if (overlay && (!IsMainPane() || showOutputs_)) {
    priceMax_ = indMax_ = std::max(priceMax_, indMax_);
    priceMin_ = indMin_ = std::min(priceMin_, indMin_);
  }
  // Leaves a sliver of room at the edges: 100..110 becomes 99.999..110.0011.
  priceMax_ *= 1.00001;
  priceMin_ *= 0.99999;
  // Also reached when the main pane hides its outputs; the indicator axis then follows the bars.
  if (overlay) {
    indMax_ = priceMax_;
    indMin_ = priceMin_;
  }
  UpdateAxes();
}

// The ranges must be set before the ticks, which are worked out from them.
void CChartEx::UpdateAxes() {
  axis1_.SetRange(priceMax_, priceMin_);
  axis1_.CalcTicks();
  axis2_.SetRange(indMax_, indMin_);
  axis2_.CalcTicks();
}

double CChartEx::YToValue(int y) const { return IsMainPane() ? axis1_.PosToValue(y) : axis2_.PosToValue(y); }

std::string CChartEx::GetValueFormat() const {
  return IsMainPane() ? axis1_.GetLabelFormat() : axis2_.GetLabelFormat();
}

std::wstring CChartEx::FormatValue(double value) const {
  char format[16], buf[64];
  // First builds the format, then uses it: with 2 decimals the format is "%.2f", and 1.5 gives
  // "1.50". The instrument's decimals are used in indicator panes too.
  std::snprintf(format, sizeof format, "%%.%df", Decimals());
  std::snprintf(buf, sizeof buf, format, value);
  return std::wstring(buf, buf + std::char_traits<char>::length(buf));
}

// Appends one label for each line that is not text, without clearing `out` first.
void CChartEx::GetLineLabels(std::vector<std::wstring>& out, int index) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (!state_->result) return;
  OutputLineList lines = state_->result->GetLines();
  if (!lines) return;
  const int barCount = context_ ? context_->GetLoadedCount() : 0;
  for (OutputLine* line : *lines) {
    if (!line || line->IsString()) continue;
    auto valueAt = [&](int i, float* v) {
      if (line->IsNumber()) {
        // A constant line has a value only where a bar is loaded.
        if (i < 0 || i >= barCount) return false;
        *v = line->GetNumber();
        return true;
      }
      FloatSeries s = line->GetSeries();
      if (!s || i < 0 || i >= static_cast<int>(s->size())) return false;
      *v = (*s)[i];
      return !IsEmptyValue(*v);
    };
    float v = 0;
    if (!valueAt(index, &v)) {
      // An empty label holds the line's place, so that the labels stay in step with the lines.
      out.emplace_back();
      continue;
    }
    const std::string n = line->GetName();
    std::wstring label(n.begin(), n.end());
    label += L"=" + FormatValue(v);
    float prev = 0;
    // The arrow compares with the bar before: a rise from 10.20 to 10.25 adds an up arrow. Equal
    // values, bar 0 and a previous bar without a value get none.
    if (index > 0 && valueAt(index - 1, &prev)) {
      if (v > prev) label += L"\u2191";
      else if (v < prev) label += L"\u2193";
    }
    out.push_back(std::move(label));
  }
}

// On false `*value` is left untouched: there is no result, no such line, the index is out of range
// or the bar has no value.
bool CChartEx::GetOutputValue(const std::string& name, int index, double* value) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (!state_->result) return false;
  OutputLine* line = state_->result->FindLine(name.c_str());
  if (!line) return false;
  FloatSeries s = line->GetSeries();
  if (!s || index < 0 || index >= static_cast<int>(s->size()) || IsEmptyValue((*s)[index])) return false;
  *value = (*s)[index];
  return true;
}

}  // namespace chart
