// A chart against the broker stand-in: bars requested through the API client for every period,
// then kept live from the quote channel: a tick updates the last bar, the period's end opens a
// new one, and a failed request is retried a second later.
#include <algorithm>
#include <gtest/gtest.h>

#include "base/KLinePeriod.h"
#include "chart/ChartApi.h"
#include "chart/ChartKLineContext.h"
#include "formula/runtime/Technique.h"
#include "net/XNetClient.h"
#include "platform/kit/TestDriver.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsModels.h"
#include "quote/QuotePump.h"
#include "tests/chart/ChartFixture.h"
#include "tests/net/api_fixture.h"
#include "tests/support/WaitLimit.h"

namespace {

class LiveChart : public apitest::ApiTest {
 protected:
  void SetUp() override {
    charttest::PinZone("UTC");
    ApiTest::SetUp();
    ASSERT_TRUE(chart::LoadIndicatorStore(std::string(DRAVIK_BINARY_DIR) + "/formulasys.dat"));
    bool done = false;
    client_->GetSymbolList(flag_, [&](const XResponse& r) {
      std::vector<ExchangeModel> groups;
      ASSERT_TRUE(ReadExchangeModels(r.GetText(), &groups));
      FillCatalog(groups, CGoodsManagerNew::GetInstance());
      done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    ChannelConfig config;
    config.k = "dravik-channel-key";
    config.ipList.push_back({"127.0.0.1", std::to_string(broker_->QuotePort()), false});
    channel_.SetServers(config);
    AttachCatalogToQuotes(channel_, CGoodsManagerNew::GetInstance());
    channel_.Connect();
    ASSERT_TRUE(PumpUntil([&] { return channel_.GetState() == XNetClient::kConnected; }));
    gold_ = CGoodsManagerNew::GetInstance().FindGoodsA("XAUUSD");
    ASSERT_TRUE(gold_);
    host_ = win::CreateWindowEx(0, "", "host", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 800, 600, nullptr);
  }
  void TearDown() override {
    chart_.reset();
    if (host_) win::DestroyWindow(host_);
    channel_.Stop();
    CTechnique::GetInstance()->Stop();
    CTechnique::ReleaseInstance();
    ApiTest::TearDown();
  }
  chart::CChartKLineContext* Context() { return chart_->GetKLineContext(); }
  // Moves the market and pumps quotes until the chart has seen the new quote time.
  void StepMarket(int seconds) {
    int64_t target = 0;
    broker_->Step(seconds);
    broker_->WithState([&](broker::Market& m, broker::Book&) { target = m.GetQuote("XAUUSD")->timeMs / 1000; });
    ASSERT_TRUE(PumpUntil([&] {
      PumpQuotes(channel_);
      return gold_->quoteTime >= target;
    })) << "no quote for " << target;
  }

  XNetClient channel_;
  IGoods* gold_ = nullptr;
  win::HWND host_ = nullptr;
  std::unique_ptr<chart::CBlockKLine> chart_;
};

TEST_F(LiveChart, EveryPeriodLoadsItsBarsFromTheBroker) {
  chart_ = chart::CreateKLineChart(host_, gfx::CRect(0, 0, 800, 600), gold_->GetId(), kPeriodMin1, "BlockKLine",
                                   client_.get(), &channel_);
  ASSERT_TRUE(chart_);
  const char* names[] = {"sec1", "sec5", "min1", "min5", "min15", "min30", "min60", "hr4", "day", "week", "month"};
  for (int period = 0; period <= 10; ++period) {
    chart_->SetPeriod(period);
    if (period == kPeriodMin1) Context()->RequestBars();
    ASSERT_TRUE(PumpUntil([&] { return Context()->IsLoaded(); })) << names[period];
    // Requests of earlier periods can still be on their way: this period's is among them.
    const std::vector<Json::Value> asked = relay_->Requests("/api/quotation/kchat");
    EXPECT_TRUE(std::any_of(asked.begin(), asked.end(), [&](const Json::Value& r) { return r["type"] == names[period]; }))
        << names[period];
    ASSERT_EQ(Context()->GetLoadedCount(), 300) << names[period];
    const KData& last = *Context()->GetBar(299);
    EXPECT_EQ(last.end - last.start, Context()->GetBar(0)->end - Context()->GetBar(0)->start) << names[period];
    EXPECT_EQ(Context()->GetVisibleEnd(), 300) << "the view opens at the newest bar";
  }
}

TEST_F(LiveChart, TicksUpdateTheLastBarAndThePeriodEndOpensANewOne) {
  chart_ = chart::CreateKLineChart(host_, gfx::CRect(0, 0, 800, 600), gold_->GetId(), kPeriodMin1, "BlockKLine",
                                   client_.get(), &channel_);
  ASSERT_TRUE(PumpUntil([&] { return Context()->IsLoaded(); }));
  ASSERT_EQ(Context()->GetLoadedCount(), 300);
  const int64_t lastEnd = Context()->GetBar(299)->end;

  StepMarket(1);
  EXPECT_EQ(Context()->GetLoadedCount(), 300);
  EXPECT_DOUBLE_EQ(Context()->GetBar(299)->close, gold_->GetValue(GoodsFieldId::kBid)) << "the tick is the close";
  EXPECT_EQ(Context()->GetBar(299)->GetCloseText(), gold_->GetText(GoodsFieldId::kBid));

  StepMarket(static_cast<int>(lastEnd - gold_->quoteTime) + 1);
  ASSERT_EQ(Context()->GetLoadedCount(), 301) << "the minute's end opened a bar";
  const KData& fresh = *Context()->GetBar(300);
  EXPECT_EQ(fresh.start, lastEnd);
  EXPECT_EQ(fresh.end, lastEnd + 60);
  EXPECT_DOUBLE_EQ(fresh.open, gold_->GetValue(GoodsFieldId::kBid));
  EXPECT_EQ(Context()->GetVisibleEnd(), 301);

  // The indicators follow the new bar.
  const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
  double ma1 = 0;
  while (!chart_->GetMainPane()->GetOutputValue("MA1", 300, &ma1) && std::chrono::steady_clock::now() < end)
    win::PumpPendingMessages();
  double sum = 0;
  for (int i = 296; i <= 300; ++i) sum += Context()->GetClose(i);
  EXPECT_NEAR(ma1, sum / 5, 1e-3);
}

TEST_F(LiveChart, AFailedRequestIsAskedAgainASecondLater) {
  kit::TestDriver driver;
  broker::Misbehaviour m;
  m.httpStatus = 500;
  broker_->SetMisbehaviour(m);
  chart_ = chart::CreateKLineChart(host_, gfx::CRect(0, 0, 800, 600), gold_->GetId(), kPeriodMin5, "BlockKLine",
                                   client_.get(), &channel_);
  // The failure told to the chart, which then waits a second of its clock to ask again: moved
  // before, the clock would pass with no retry waiting on it.
  ASSERT_TRUE(PumpUntil([&] { return relay_->Count("/api/quotation/kchat") >= 1 && client_->SettledForTesting(); }));
  EXPECT_FALSE(Context()->IsLoaded());
  broker_->SetMisbehaviour({});
  driver.Advance(std::chrono::milliseconds(1000));
  ASSERT_TRUE(PumpUntil([&] { return Context()->IsLoaded(); })) << "the retry timer asked again";
  EXPECT_EQ(Context()->GetLoadedCount(), 300);
}

}  // namespace
