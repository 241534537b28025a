// Cost of putting one API request on the wire: the common fields, the compact JSON, the AES
// encipherment, Base64 and the MD5 signature. Reported as requests enveloped per second on one
// core; the transfer itself is not measured.
#include <benchmark/benchmark.h>

#include <json/value.h>

#include "base/UserDataMgr.h"
#include "net/XHttpClient.h"

namespace {

Json::Value OrderParams() {
  Json::Value o;
  o["orderNumber"] = 1;
  o["productId"] = "1011";
  o["type"] = 2;
  o["stopProfit"] = "1.09500";
  o["stopLoss"] = "1.07500";
  o["deferred"] = 1;
  o["price"] = "1.08512";
  o["isJuan"] = 0;
  o["requestTime"] = Json::Int64(1765500000000);
  o["voucherIds"] = "";
  return o;
}

void BM_EnvelopeAndSign(benchmark::State& state) {
  CUserDataMgr store;
  AccountInfoModel account;
  account.tradeToken = "6F1ED002AB5595859014EBF0951522D9";
  account.uuid = "u-100001";
  store.SaveAccount(account, false);
  XHttpClient client(&store);
  client.Init("http://127.0.0.1:1", 10000, 1);
  const Json::Value params = state.range(0) ? OrderParams() : Json::Value();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string body = client.MakeRequestBody(params);
    bytes += body.size();
    benchmark::DoNotOptimize(body);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["body_bytes"] = benchmark::Counter(static_cast<double>(bytes) / state.iterations());
}
BENCHMARK(BM_EnvelopeAndSign)->Arg(0)->Arg(1)->ArgName("order");

}  // namespace
