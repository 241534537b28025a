// Test support: the stand-in's instruments and prices brought into the program's catalogue, the
// way the shell and the quote channel bring them, for fixtures that sign in to the stand-in.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/ChannelConfig.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "quote/GoodsModels.h"
#include "quote/IGoods.h"
#include "quote/QuotePump.h"
#include "tests/support/StandIn.h"
#include "tools/broker/Broker.h"

namespace teststandin {

// The stand-in's product list into the catalogue over a blocking post, as the shell loads it.
inline void LoadCatalogBlocking() {
  XResponse symbols = XHttpClient::GetInstance().PostToServer("/api/quotation/symbol/list", Json::Value(Json::objectValue), 0);
  std::vector<ExchangeModel> groups;
  ASSERT_TRUE(ReadExchangeModels(symbols.GetText(), &groups));
  FillCatalog(groups, CGoodsManagerNew::GetInstance());
}

// The stand-in's current prices into the catalogue, as the quote channel would bring them.
inline void CopyPrices(broker::Broker& broker) {
  broker.WithState([](broker::Market& m, broker::Book&) {
    for (const broker::Instrument& in : m.Instruments()) {
      IGoods* g = CGoodsManagerNew::GetInstance().FindGoodsA(in.code);
      if (!g) continue;
      const broker::Quote* q = m.GetQuote(in.code);
      g->SetValue(broker::Market::Format(q->bid, in.digits), GoodsFieldId::kBid);
      g->SetValue(broker::Market::Format(q->ask, in.digits), GoodsFieldId::kAsk);
      g->SetValue(broker::Market::Format(q->lastClose, in.digits), GoodsFieldId::kPrevClose);
    }
  });
}

// The quote channel connected to the stand-in's quote port and feeding the catalogue.
// pump(done) runs the test thread until done() holds.
template <class Pump>
void ConnectQuotes(broker::Broker& broker, Pump&& pump) {
  ChannelConfig config;
  config.k = "dravik-channel-key";
  config.ipList.push_back({"127.0.0.1", std::to_string(broker.QuotePort()), false});
  XNetClient& channel = XNetClient::GetInstance();
  channel.SetServers(config);
  AttachCatalogToQuotes(channel, CGoodsManagerNew::GetInstance());
  channel.Connect();
  ASSERT_TRUE(pump([&] { return channel.GetState() == XNetClient::kConnected; }));
}

}  // namespace teststandin
