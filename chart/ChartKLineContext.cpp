/*
 * Turns the broker's bar replies and the live quotes into the bar list a K-line chart draws.
 * RequestBars sends a request under a new flag; OnKLineReply passes a good reply to ApplyBars,
 * which replaces the bars and subscribes OnQuote under the same flag. OnQuote then changes the
 * last bar or appends one, and a changed list goes out through RefreshFromBars. Zooming works on
 * the same visible range and count, centred on the crosshair's bar where there is one.
 */
#include "chart/ChartKLineContext.h"

#include <json/value.h>

#include <algorithm>
#include <string>

#include "base/NumberUtil.h"
#include "base/StrCoding.h"
#include "chart/BarPeriod.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "platform/win/Message.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"
#include "quote/QuotePump.h"

namespace chart {

namespace {

constexpr size_t kLiveRoom = 256;

// Anything below 0.0001 counts as not quoted, so a missing high or low gives the fallback instead
// of pulling the range to zero.
double RefValue(IGoods* g, int16_t id, double fallback) {
  const double v = g->GetValue(id);
  return v < 0.0001 ? fallback : v;
}

}  // namespace

CChartKLineContext::CChartKLineContext(XHttpClient* http, XNetClient* quotes)
    : http_(http ? http : &XHttpClient::GetInstance()), quotes_(quotes ? quotes : &XNetClient::GetInstance()) {}

CChartKLineContext::~CChartKLineContext() = default;

void CChartKLineContext::SetGoods(int goodsId) {
  CChartContext::SetGoods(goodsId);
  RequestBars();
}

void CChartKLineContext::RequestBars() {
  loaded_ = false;
  if (!goods_) {
    refPrice_ = refHigh_ = refLow_ = 0.0;
    return;
  }
  // The new flag must be in place before GetKLine takes it: replacing the old one is what makes
  // late replies and quotes of the previous request lapse.
  requestFlag_ = std::make_shared<nbase::WeakFlag>();
  http_->GetKLine(goods_->GetCode(), period_, requestFlag_, [this](const XResponse& r) { OnKLineReply(r); });
  goods_->Lock();
  refPrice_ = goods_->GetValue(10);
  refHigh_ = goods_->GetValue(GoodsFieldId::kHigh);
  refLow_ = goods_->GetValue(GoodsFieldId::kLow);
  goods_->Unlock();
}

// Leaves no flag at all, so the open request and the quote subscription made under it both lapse
// until RequestBars makes a new one.
void CChartKLineContext::CancelRequest() { requestFlag_.reset(); }

void CChartKLineContext::OnKLineReply(const XResponse& reply) {
  if (!reply.IsSuccess()) {
    // The owner may be gone by the time a reply comes, hence the IsWindow test. The old bars stay
    // and loaded_ stays false until a retry succeeds.
    if (owner_ && win::IsWindow(owner_)) win::SetTimer(owner_, kRetryTimer, 1000);
    const std::string line = std::string(27, '@') + "KLIne error code=" + (goods_ ? goods_->GetCode() : "") + ", " +
                             std::to_string(reply.GetErrorCode()) + ", " + reply.GetErrorInfo() + "\r\n";
    win::OutputDebugStringA(line.c_str());
    return;
  }
  loaded_ = true;
  if (owner_ && win::IsWindow(owner_)) win::KillTimer(owner_, kRetryTimer);
  ApplyBars(reply.GetDataRef());
}

void CChartKLineContext::ApplyBars(const Json::Value& data) {
  if (!data.isNull()) {
    std::vector<KData> bars;
    // Room for the live bars of a few hours, so the first new one does not double the store.
    if (data.isArray()) bars.reserve(data.size() + kLiveRoom);
    const int decimals = goods_ ? goods_->GetDecimals() : 0;
    for (const Json::Value& item : data) {
      if (!item.isObject()) continue;
      KData bar;
      auto price = [&](const char* key) {
        const Json::Value& v = item[key];
        double value = 0;
        return StringToDouble(v.isString() || v.isNumeric() ? v.asString() : std::string(), &value) ? value : 0.0;
      };
      bar.high = price("h");
      bar.low = price("l");
      bar.open = price("o");
      bar.close = price("c");
      bar.start = item["u"].isIntegral() ? item["u"].asInt64() : 0;
      bar.end = item["e"].isIntegral() ? item["e"].asInt64() : 0;
      bar.decimals = decimals;
      if (bar.start <= 0 || bar.end <= bar.start) continue;  // not a bar: no time span
      // The first bar has no predecessor and takes its own close, so its change is zero. Skipped
      // items do not count: closes 1.10 and 1.12 give both bars a prevClose of 1.10.
      bar.prevClose = bars.empty() ? bar.close : bars.back().close;
      bars.push_back(bar);
    }
    bars_ = std::move(bars);
  }
  if (goods_) {
    // Held weakly, so the subscription does not itself keep the flag alive past the next request.
    std::weak_ptr<nbase::WeakFlag> guard = requestFlag_;
    SubscribeGoods(goods_, guard, [this](IGoods* g) { OnQuote(g); }, *quotes_);
  }
  RefreshFromBars();
}

void CChartKLineContext::OnQuote(IGoods* goods) {
  if (bars_.empty() || !goods || goods != goods_) return;
  const double bid = goods->GetValue(GoodsFieldId::kBid);
  if (!(bid > 0)) return;  // a quote without a price changes no bar
  KData& last = bars_.back();
  const int64_t t = goods->quoteTime;
  // A quote exactly at the end still belongs to the last bar: with end 1200, time 1200 updates it
  // and 1201 opens a new one.
  if (static_cast<uint64_t>(t) <= static_cast<uint64_t>(last.end)) {
    if (last.close == bid && last.high >= bid && last.low <= bid) {
      // Every subscriber hears of every dispatch: a quote of another instrument, or the same
      // price again, leaves the bars as they are, and the indicators need no new calculation.
      // What is drawn from the quote itself (the trade boxes' prices) may still have moved.
      RefreshReferences();
      NotifyDataChanged();
      return;
    }
    last.close = bid;
    if (bid > last.high) last.high = bid;
    if (last.low > bid) last.low = bid;
  } else {
    // After a gap the new bar is the period that holds the quote, not the missing ones.
    const BarSpan span = PeriodSpan(period_, t);
    KData bar;
    // Never before the last bar's end, so bars cannot overlap. With last.end 1200 and a span of
    // 1260 to 1320 the bar starts at 1260; with a span from 1180 it starts at 1200.
    bar.start = std::max(last.end, span.start);
    bar.end = span.end;
    bar.decimals = goods->GetDecimals();
    bar.open = bar.high = bar.low = bar.close = bid;
    bar.prevClose = last.close;
    bars_.push_back(bar);
  }
  tailFrom_ = static_cast<int>(bars_.size()) - 1;
  RefreshFromBars();
}

void CChartKLineContext::RefreshReferences() {
  if (goods_) {
    refPrice_ = goods_->GetValue(GoodsFieldId::kPrevClose);
    refHigh_ = RefValue(goods_, GoodsFieldId::kHigh, refPrice_);
    refLow_ = RefValue(goods_, GoodsFieldId::kLow, refPrice_);
  }
}

void CChartKLineContext::RefreshFromBars() {
  RefreshReferences();
  CChartContext::RefreshFromBars();
}

void CChartKLineContext::OnGoodsUpdated(int goodsId) {
  if (!goods_ || goods_->GetId() != goodsId) return;
  refPrice_ = goods_->GetValue(10);
  if (refPrice_ < 0.0001) refPrice_ = goods_->GetValue(GoodsFieldId::kPrevClose);
  refHigh_ = RefValue(goods_, GoodsFieldId::kHigh, refPrice_);
  refLow_ = RefValue(goods_, GoodsFieldId::kLow, refPrice_);
  NotifyDataChanged();
}

// With 100 bars visible of 500, q is 5 and the margin is 6; with 300 visible it is 15. When the
// view is wider than the data, q is used as it is.
int CChartKLineContext::GetRightMargin() const {
  if (visibleEnd_ != dataEnd_) return 1;
  if (chartMode_ != 0 && chartMode_ != 2 && chartMode_ != 4) return 0;
  const unsigned q = visibleCount_ / 20;
  if (visibleCount_ > static_cast<unsigned>(barCount_)) return static_cast<int>(q);
  return q >= 10 ? static_cast<int>(q) : 6;
}

void CChartKLineContext::ZoomIn() {
  const unsigned old = visibleCount_;
  if (visibleCount_ > 25) visibleCount_ = visibleCount_ * 2 / 3;
  if (visibleCount_ == 0) visibleCount_ = 1;
  if (visibleCount_ == old) return;
  int end = visibleEnd_;
  // Keeps the crosshair's bar in the middle: going from 60 to 40 bars with the crosshair at 100
  // gives 80 to 120, unless the data ends earlier.
  if (crossIndex_ >= 0 && crossIndex_ >= dataBegin_ && crossIndex_ < dataEnd_)
    end = std::min(crossIndex_ + static_cast<int>(visibleCount_ / 2), dataEnd_);
  const int begin = std::max(end - static_cast<int>(visibleCount_), 0);
  SetVisibleCount(static_cast<int>(visibleCount_));
  SetVisibleRange(begin, end);
  NotifyDataChanged();
}

void CChartKLineContext::ZoomOut() {
  if (barCount_ == 0) return;
  const int old = static_cast<int>(visibleCount_);
  int n = old * 3 / 2;
  // With 100 bars and 80 visible, 120 is cut to 110 here and then to the 100 there are.
  n = std::min(n, barCount_ * 11 / 10);
  if (n < old) n = old;
  else if (n > barCount_) n = barCount_;
  if (n == old) return;
  const int rememberedBegin = visibleBegin_;
  const int centredEnd = (crossIndex_ >= dataBegin_ && crossIndex_ < dataEnd_) ? crossIndex_ + n / 2 : visibleEnd_;
  SetVisibleCount(n);
  FitVisibleRange();
  CheckHistory(visibleBegin_);
  if (visibleBegin_ != rememberedBegin || visibleEnd_ != centredEnd) NotifyDataChanged();
}

}  // namespace chart
