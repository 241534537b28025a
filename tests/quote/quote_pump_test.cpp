// Live quotes from the stand-in's quote channel reach the catalogue's instruments on the pump,
// and an instrument's subscribers get the instrument itself.
#include <gtest/gtest.h>

#include "base/StrCoding.h"
#include "net/XNetClient.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "quote/GoodsModels.h"
#include "quote/QuotePump.h"
#include "tests/net/api_fixture.h"

namespace {

class QuotePump : public apitest::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    bool done = false;
    client_->GetSymbolList(flag_, [&](const XResponse& r) {
      std::vector<ExchangeModel> groups;
      ASSERT_TRUE(ReadExchangeModels(r.GetText(), &groups));
      FillCatalog(groups, catalog_);
      done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    ChannelConfig config;
    config.k = "dravik-channel-key";
    config.ipList.push_back({"127.0.0.1", std::to_string(broker_->QuotePort()), false});
    channel_.SetServers(config);
    // Attached before connecting, so the catalogue is in place when the first quote can arrive.
    AttachCatalogToQuotes(channel_, catalog_);
    channel_.Connect();
    ASSERT_TRUE(PumpUntil([&] { return channel_.GetState() == XNetClient::kConnected; }));
  }

  // The channel stops before the base fixture is taken down, while the catalogue its quotes go to
  // still exists.
  void TearDown() override {
    channel_.Stop();
    ApiTest::TearDown();
  }

  // Declared before the channel, so it is destroyed after it.
  CGoodsManagerNew catalog_;
  XNetClient channel_;
};

TEST_F(QuotePump, QuotesOfSubscribedInstrumentsReachThemOnThePump) {
  IGoods* gold = catalog_.FindGoodsA("XAUUSD");
  IGoods* oil = catalog_.FindGoodsA("USOIL");  // quoted under its name, recorded under XTIUSD
  ASSERT_TRUE(gold && oil);
  // The bid before any step is kept so the test can tell a delivered quote from the price the
  // catalogue started with.
  const std::u16string goldBefore = gold->GetText(GoodsFieldId::kBid);
  std::vector<IGoods*> updates;
  SubscribeGoods(gold, flag_, [&](IGoods* g) { updates.push_back(g); }, channel_);
  SubscribeGoods(oil, flag_, [&](IGoods* g) { updates.push_back(g); }, channel_);

  std::string goldBid, oilBid;
  broker_->Step(3);
  // The expected bids are read from the market after its three steps and formatted with two
  // decimals, because the comparison is between texts. The market knows oil as XTIUSD, while the
  // catalogue finds it as USOIL.
  broker_->WithState([&](broker::Market& m, broker::Book&) {
    goldBid = broker::Market::Format(m.GetQuote("XAUUSD")->bid, 2);
    oilBid = broker::Market::Format(m.GetQuote("XTIUSD")->bid, 2);
  });
  // PumpQuotes is part of the condition because it has to run again until the last quotes are in.
  // Bids from earlier steps may show first, so the wait ends only when both instruments have the
  // final ones.
  ASSERT_TRUE(PumpUntil([&] {
    PumpQuotes(channel_);
    return gold->GetName() == "XAUUSD" && gold->GetText(GoodsFieldId::kBid) == Utf8ToWide(goldBid) &&
           oil->GetText(GoodsFieldId::kBid) == Utf8ToWide(oilBid);
  })) << "gold " << WideToUtf8(gold->GetText(GoodsFieldId::kBid)) << " oil "
      << WideToUtf8(oil->GetText(GoodsFieldId::kBid));
  EXPECT_NE(goldBid, WideToUtf8(goldBefore)) << "the market did not move";
  EXPECT_GT(gold->quoteTime, 0);
  EXPECT_FALSE(gold->GetText(GoodsFieldId::kHigh).empty());
  EXPECT_NE(std::find(updates.begin(), updates.end(), gold), updates.end());
  EXPECT_NE(std::find(updates.begin(), updates.end(), oil), updates.end());

  updates.clear();
  // Dropping the guard ends both subscriptions at once. A new flag is put in its place for the
  // fixture, but the old subscriptions do not pick it up, so the next step must leave updates
  // empty.
  flag_.reset();
  flag_ = std::make_shared<nbase::WeakFlag>();
  broker_->Step(1);
  PumpFor(std::chrono::milliseconds(100));
  PumpQuotes(channel_);
  EXPECT_TRUE(updates.empty()) << "a subscriber whose guard has gone is not called";
}

}  // namespace
