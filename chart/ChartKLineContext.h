// The context of every K-line chart: asks the broker for the bars of (instrument, period),
// subscribes to the instrument's live quotes and turns each quote into an update of the last bar
// or a new bar at the period's end. A reply or quote that arrives after the instrument or period
// changed is dropped (the request guard is renewed). A failed request arms timer 1 (1 s) of the
// owner window, whose handler asks again.
//
// Threads: user-interface thread; replies come through the HTTP client's drain, quotes through
// the quote pump.
#pragma once

#include "chart/ChartContext.h"
#include "net/WeakFlag.h"

class XHttpClient;
class XNetClient;
class XResponse;
namespace Json {
class Value;
}

namespace chart {

class CBlockKLine;

inline constexpr win::UINT_PTR kRetryTimer = 1;

class CChartKLineContext : public CChartContext {
 public:
  // Null clients take the program's.
  explicit CChartKLineContext(XHttpClient* http = nullptr, XNetClient* quotes = nullptr);
  ~CChartKLineContext() override;

  void SetGoods(int goodsId) override;
  void RequestBars() override;
  void CancelRequest() override;
  void ZoomIn() override;
  void ZoomOut() override;
  int GetRightMargin() const override;
  void RefreshFromBars() override;

  // The reply of the bar request.
  void OnKLineReply(const XResponse& reply);
  // The bars of a successful reply ("data": [{"o","h","l","c" texts, "u","e" seconds}]); null
  // data keeps the bars. Then subscribes to the instrument's quotes and refreshes.
  void ApplyBars(const Json::Value& data);
  // Applies the instrument's last quote to the bars.
  void OnQuote(IGoods* goods);
  // The instrument's reference values again (previous close, high, low), then a data change.
  void OnGoodsUpdated(int goodsId);

  int GetKLineType() const override { return kLineType_; }
  void SetKLineType(int type) { kLineType_ = type; }
  void SetHostBlock(CBlockKLine* block) { hostBlock_ = block; }
  bool IsLoaded() const { return loaded_; }

 private:
  // The instrument's previous close, high and low as the quotes left them.
  void RefreshReferences();

  XHttpClient* http_;
  XNetClient* quotes_;
  int kLineType_ = 0;
  nbase::WeakFlagPtr requestFlag_ = std::make_shared<nbase::WeakFlag>();
  CBlockKLine* hostBlock_ = nullptr;
  bool loaded_ = false;
};

}  // namespace chart
