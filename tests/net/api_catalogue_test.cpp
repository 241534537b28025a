// What the catalogue methods put on the wire: the request fields of each row, the common fields,
// the paging rule and the addresses, read back deciphered at the relay.
#include "tests/net/api_fixture.h"

namespace apitest {
namespace {

using namespace std::chrono_literals;

// Adds one blocking step to the fixture. The relay records a request before it answers, so once
// Run has returned, Last and Count already include the call, and a test can read its deciphered
// fields without further waiting.
class CatalogueTest : public ApiTest {
 protected:
  // Issues one request and waits for its callback.
  void Run(const std::function<void(XHttpClient::Callback)>& issue) {
    // A plain bool is enough because the callback runs on this thread: PumpUntil dispatches the
    // client's window message, and the fixture's window procedure drains the client there.
    bool done = false;
    issue([&](const XResponse&) { done = true; });
    // A time-out ends only this helper, since ASSERT_TRUE returns from the function it stands in.
    // The calling test carries on to its own checks.
    ASSERT_TRUE(PumpUntil([&] { return done; }));
  }
};

TEST_F(CatalogueTest, CommonFieldsOverwriteTheCallersAndTokensAppearOnlyWhenSet) {
  client_->SetLanguage("de-DE");
  Json::Value params;
  params["device"] = 99;
  params["language"] = "xx";
  params["own"] = "kept";
  Json::Value body = client_->MakeRequestObject(params);
  // JsonCpp compares the type before the value, so 3u also requires the field to be unsigned; a
  // plain 3 would not be equal to it.
  EXPECT_EQ(body["device"], Json::Value(3u));
  EXPECT_EQ(body["sourceId"], Json::Value(10u));
  EXPECT_EQ(body["language"], "de-DE");
  EXPECT_EQ(body["own"], "kept");
  EXPECT_EQ(body["v"], "1.1.2");
  EXPECT_EQ(body["deviceId"].asString().size(), 32u);
  EXPECT_TRUE(body["timeZoneOffset"].isInt());
  EXPECT_FALSE(body.isMember("tradeToken")) << "no account: no token";
  EXPECT_FALSE(body.isMember("uuid"));

  AccountInfoModel account;
  account.tradeToken = "a+b=c&d";
  account.uuid = "u 1";
  store_->SaveAccount(account, false);
  // The same client is asked again after the account was saved, so the tokens have to be looked up
  // for each request object. The null value stands for a caller without fields of its own.
  body = client_->MakeRequestObject(Json::Value());
  EXPECT_EQ(body["tradeToken"], "a+b=c&d");
  EXPECT_EQ(body["uuid"], "u 1");
  // The page query keeps its shape whatever the token holds.
  const std::string query = client_->GetCommonQuery();
  // Position 0 pins both the start of the query and the order of its first fields.
  EXPECT_EQ(query.find("language=de-DE&device=3&sourceId=10&deviceId="), 0u) << query;
  // The values are form-encoded: + becomes %2B, = becomes %3D, & becomes %26 and a space becomes
  // +. Left raw, the & in this token would end the field early and d would read as another
  // parameter.
  EXPECT_NE(query.find("&tradeToken=a%2Bb%3Dc%26d&uuid=u+1&v=1.1.2&timeZoneOffset="), std::string::npos) << query;
  EXPECT_EQ(query.substr(query.size() - 7), "&os=win");

  // With an empty account the query keeps both names with empty values, unlike the request object
  // above, which had neither member before an account was saved.
  store_->SaveAccount(AccountInfoModel(), false);
  EXPECT_NE(client_->GetCommonQuery().find("&tradeToken=&uuid=&v="), std::string::npos);
  EXPECT_EQ(client_->GetCommonParams(), JsonToString(client_->MakeRequestObject(Json::Value())));
}

TEST_F(CatalogueTest, RequestsWithoutFieldsStillCarryTheCommonFields) {
  Run([&](auto cb) { client_->GetLoginCountryDict(flag_, cb); });
  Json::Value sent = relay_->Last("/api/dict/login/country");
  for (const char* key : {"language", "device", "sourceId", "deviceId", "v", "timeZoneOffset"})
    EXPECT_TRUE(sent.isMember(key)) << key << " missing from " << JsonToString(sent);
}

TEST_F(CatalogueTest, SignInAndStartUpCarryTheSameDeviceFields) {
  Run([&](auto cb) { client_->StartupInit(flag_, cb); });
  Run([&](auto cb) { client_->Login("demo", "pass word", "+44", flag_, cb); });
  Json::Value init = relay_->Last("/api/startup/init");
  Json::Value login = relay_->Last("/api/user/login");
  // The value the fixture's SetUp gave to AppServices::SetGid.
  EXPECT_EQ(init["guid"], "0123456789ABCDEF0123456789ABCDEF");
  for (const char* key : {"guid", "res", "system", "systemLanguage"}) {
    // Presence is checked first because two absent fields would both read as null and so pass the
    // comparison below.
    EXPECT_TRUE(init.isMember(key)) << key;
    EXPECT_EQ(init[key], login[key]) << key;
  }
  EXPECT_EQ(login["username"], "demo");
  EXPECT_EQ(login["password"], "pass word");
  EXPECT_EQ(login["telCode"], "+44");
}

TEST_F(CatalogueTest, SignedCountsGivePageSizeAndDirection) {
  SignIn();
  struct Case {
    int32_t count;
    int32_t pageSize;
    int32_t startType;
  };
  // The size is the count without its sign; a negative count gives direction 1, zero or a positive
  // one gives -1. So -30 is sent as 30 and 1. INT32_MIN has no positive counterpart in 32 bits, so
  // INT32_MAX is expected for it.
  const Case cases[] = {{-30, 30, 1}, {30, 30, -1}, {0, 0, -1}, {INT32_MIN, INT32_MAX, 1}};
  for (const Case& c : cases) {
    Run([&](auto cb) { client_->GetAnalysisList(7, c.count, flag_, cb); });
    Json::Value sent = relay_->Last("/api/information/analysis");
    EXPECT_EQ(sent["startId"], 7);
    EXPECT_EQ(sent["pageSize"], c.pageSize) << c.count;
    EXPECT_EQ(sent["startType"], c.startType) << c.count;

    Run([&](auto cb) { client_->GetOptionHistoryList("XAUUSD", 5, c.count, flag_, cb); });
    sent = relay_->Last("/api/option/history/list");
    EXPECT_FALSE(sent.isMember("pageSize")) << "the option history has no page size";
    EXPECT_EQ(sent["startType"], c.startType) << c.count;
  }
  Run([&](auto cb) { client_->GetPositionHistoryList("EURUSD", 5000000000LL, 20, 2, flag_, cb); });
  Json::Value sent = relay_->Last("/api/trade/positions/history/list");
  EXPECT_EQ(sent["code"], "EURUSD");
  // 5000000000 does not fit in 32 bits; cut down on the way it would arrive as 705032704.
  EXPECT_EQ(sent["startId"].asInt64(), 5000000000LL);
  EXPECT_EQ(sent["pageSize"], 20);
  EXPECT_EQ(sent["startType"], -1);
  EXPECT_EQ(sent["listType"], 2);

  // The one argument 6000000000 fills both startId and reqTime. The request id is 2^32 + 1, which
  // would shrink to 1 if it were narrowed to 32 bits.
  Run([&](auto cb) { client_->GetEntrustHistoryList("GBPUSD", 4294967297LL, 6000000000LL, -30, 2, 0, flag_, cb); });
  sent = relay_->Last("/api/trade/entrust/history/list");
  EXPECT_EQ(sent["code"], "GBPUSD");
  EXPECT_EQ(sent["reqId"].asInt64(), 4294967297LL);
  EXPECT_EQ(sent["startId"].asInt64(), 6000000000LL);
  EXPECT_EQ(sent["reqTime"].asInt64(), 6000000000LL);
  EXPECT_EQ(sent["pageSize"], 30);
  EXPECT_EQ(sent["startType"], 1);
  EXPECT_EQ(sent["listType"], 2);
  EXPECT_EQ(sent["status"], 0);

  // Uses the same path as GetAnalysisList, but with a page number in place of a start id and a
  // signed count.
  Run([&](auto cb) { client_->GetAnalysisPage(3, 15, flag_, cb); });
  sent = relay_->Last("/api/information/analysis");
  EXPECT_EQ(sent["page"], 3);
  EXPECT_EQ(sent["pageSize"], 15);
}

TEST_F(CatalogueTest, CallerTextsAndObjectsTravelUnchanged) {
  SignIn();
  Run([&](auto cb) { client_->UpdateFavorite("EURUSD,XAUUSD,", flag_, cb); });
  EXPECT_EQ(relay_->Last("/api/quotation/favorite/update")["products"], "EURUSD,XAUUSD,");
  Run([&](auto cb) { client_->UpdateFavorite("", flag_, cb); });
  // An empty text must still be sent as a string: a field left out would read as null, which does
  // not equal "".
  EXPECT_EQ(relay_->Last("/api/quotation/favorite/update")["products"], "");

  Json::Value query;
  query["page"] = 2;
  query["filter"]["side"] = "buy";
  Run([&](auto cb) { client_->GetCopyOrderList(query, flag_, cb); });
  Json::Value sent = relay_->Last("/api/trade/copyorder/list");
  // Built while signed in, so it holds the token fields too. Its member names are the full set the
  // client may add to the caller's own.
  Json::Value empty = client_->MakeRequestObject(Json::Value());
  for (const auto& key : sent.getMemberNames()) {
    if (key == "page" || key == "filter") continue;
    EXPECT_TRUE(empty.isMember(key)) << key << " is neither the caller's nor a common field";
  }
  EXPECT_EQ(sent["page"], 2);
  EXPECT_EQ(sent["filter"]["side"], "buy");

  Run([&](auto cb) { client_->Translate("Hallo", "en", flag_, cb); });
  EXPECT_EQ(relay_->Last("/api/translate/google")["q"], "Hallo");
  EXPECT_EQ(relay_->Last("/api/translate/google")["target"], "en");
  Run([&](auto cb) { client_->GetProductTradeTime("EURUSD,", flag_, cb); });
  EXPECT_EQ(relay_->Last("/api/trade/product/tradetime")["codes"], "EURUSD,");
  Run([&](auto cb) { client_->GetUserValueList("MACD", flag_, cb); });
  EXPECT_EQ(relay_->Last("/api/user/value/list")["optKey"], "MACD");
}

TEST_F(CatalogueTest, PathsAndWholeUrls) {
  // The base URL is the broker itself; the relay sees only what is addressed to it.
  client_->Init(broker_->BaseUrl(), 10000, 4);
  Run([&](auto cb) { client_->PostUrl(relay_->Url() + "/api/notice/whole", flag_, cb); });
  EXPECT_EQ(relay_->Count("/api/notice/whole"), 1) << "a whole URL is used unchanged";
  Run([&](auto cb) { client_->PostUrl("/api/quotation/symbol/list", flag_, cb); });
  EXPECT_EQ(relay_->Count("/api/quotation/symbol/list"), 0) << "a path goes to the base URL";

  // "HTTP" in capitals is no address: it is put behind the base URL.
  client_->Init(relay_->Url() + "/prefix", 10000, 4);
  Run([&](auto cb) { client_->PostUrl("HTTP://elsewhere", flag_, cb); });
  // The text is appended to the base URL as it stands, with no separator put between them.
  EXPECT_EQ(relay_->Count("/prefixHTTP://elsewhere"), 1);
}

// Three hosts are told apart here: the broker as API host, relay_ as K-line host (set by the
// fixture) and fixedHost as the default API address.
TEST_F(CatalogueTest, KLinesComeFromTheKLineHostAndTheLatestBarFromTheFixedOne) {
  Relay fixedHost(broker_->BaseUrl());
  // The default address is process-wide and the fixture does not restore it, so this test puts it
  // back itself.
  const std::string previousDefault = AppServices::GetDefaultApiAddress();
  AppServices::SetDefaultApiAddress(fixedHost.Url());
  client_->Init(broker_->BaseUrl(), 10000, 4);  // the API host: the broker, not a relay
  struct Case {
    int32_t period;
    const char* type;
  };
  // The period is an index into the type names; 0 and 10 are its two ends.
  for (const Case& c : {Case{8, "day"}, Case{0, "sec1"}, Case{10, "month"}, Case{7, "hr4"}}) {
    Json::Value bars;
    Run([&](auto cb) {
      // cb is captured by copy because this outer lambda returns before the reply arrives. The
      // bars are stored before cb ends the wait in Run.
      client_->GetKLine("EURUSD", c.period, flag_, [&, cb](const XResponse& r) {
        bars = r.GetData();
        cb(r);
      });
    });
    Json::Value sent = relay_->Last("/api/quotation/kchat");
    EXPECT_EQ(sent["type"], c.type);
    EXPECT_EQ(sent["code"], "EURUSD");
    EXPECT_TRUE(bars.isArray() && !bars.empty()) << c.type;
  }
  Run([&](auto cb) { client_->GetLatestKLine("XAUUSD", 2, flag_, cb); });
  EXPECT_EQ(fixedHost.Count("/api/quotation/kchat/latest"), 1);
  EXPECT_EQ(fixedHost.Last("/api/quotation/kchat/latest")["type"], "min1");
  EXPECT_EQ(relay_->Count("/api/quotation/kchat/latest"), 0);
  // Discovery moves the K-line host; the latest bar stays where it was.
  AppServices::SetKLineAddress(fixedHost.Url());
  Run([&](auto cb) { client_->GetKLine("EURUSD", 8, flag_, cb); });
  // Counts match the exact path, so the earlier call to /latest is not included and 1 means this
  // request alone.
  EXPECT_EQ(fixedHost.Count("/api/quotation/kchat"), 1);
  AppServices::SetDefaultApiAddress(previousDefault);
  client_.reset();  // closes its kept-alive connections before this relay stops
}

TEST_F(CatalogueTest, APeriodOutsideTheTableFailsThroughTheDrainAndSendsNothing) {
  std::thread::id thread;
  bool failed = false;
  // 11 is one past the last valid period, 10.
  client_->GetKLine("EURUSD", 11, flag_, [&](const XResponse& r) {
    thread = std::this_thread::get_id();
    failed = !r.IsSuccess() && r.GetErrorCode() != 0;
  });
  // A default-constructed id belongs to no thread, so a change means the callback ran. Waiting on
  // the id rather than on failed lets a wrong outcome reach its own check below.
  ASSERT_TRUE(PumpUntil([&] { return thread != std::thread::id(); }));
  EXPECT_EQ(thread, std::this_thread::get_id()) << "an exception's callback must run on the draining thread";
  EXPECT_TRUE(failed);
  EXPECT_EQ(relay_->Count("/api/quotation/kchat"), 0);
}

// The test thread takes a worker's part, building request objects while another thread keeps
// switching the language. Each object must hold one whole language text, not a mixture of the two.
TEST_F(CatalogueTest, LanguageMayChangeWhileWorkersBuildRequests) {
  std::atomic<bool> stop{false};
  std::thread switcher([&] {
    for (int i = 0; !stop; ++i) client_->SetLanguage(i % 2 ? "zh-CN" : "en-US");
  });
  for (int i = 0; i < 2000; ++i) {
    const std::string lang = client_->MakeRequestObject(Json::Value())["language"].asString();
    ASSERT_TRUE(lang == "zh-CN" || lang == "en-US") << lang;
  }
  // Must come before the join, as the switcher loops until it sees the flag.
  stop = true;
  switcher.join();
}

}  // namespace
}  // namespace apitest
