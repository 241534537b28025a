// The stand-in speaks the trader's language: the language the client names in each call (and in
// its pages' query) words every reply, refusal and page, and what is pushed to an account speaks
// the language of its latest call. English, German and Spanish are spoken; nothing the stand-in
// writes itself stays English in the other two.
#include "tools/broker/Broker.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/AesCipher.h"
#include "base/JsonUtil.h"
#include "base/RequestEnvelope.h"
#include "platform/tcp/TcpClient.h"
#include "tests/broker/ChannelProbe.h"
#include "tools/broker/BrokerState.h"

namespace {

// The order matters: the first test uses one index both here and in Family::words, so index 1 must
// stay German and index 2 Spanish. The first two letters of each code also pick the language table
// file, so "de-DE" reads de.xml.
constexpr const char* kLanguages[] = {"en-US", "de-DE", "es-ES"};

// The demo trader, signed in and speaking one language, on a broker of its own.
class Trader {
 public:
  // Every Trader gets the same seed and start time, so two traders begin from the same options and
  // their replies can be set side by side. The login goes through Call while token_ is still
  // empty, so it carries no tradeToken. It needs no started broker, because Call hands the request
  // straight to HandleApi; the tests call Start() afterwards, before they open pages or the push
  // channel.
  explicit Trader(std::string language) : language_(std::move(language)) {
    broker::BrokerOptions o;
    o.seed = 41;
    o.startMs = 1765500000000;
    broker = std::make_unique<broker::Broker>(o);
    Json::Value login;
    login["username"] = "demo";
    login["password"] = "demo1234";
    token_ = Call("/api/user/login", login)["data"]["tradeToken"].asString();
  }
  // The request is taken by value, so adding the language and token never changes the caller's
  // object. A tradeToken already in the request is kept, which is how a test can send "stale" in
  // place of the real one; the language is always overwritten with the trader's own.
  Json::Value Call(const std::string& path, Json::Value request = Json::Value(Json::objectValue)) {
    request["language"] = language_;
    if (!token_.empty() && !request.isMember("tradeToken")) request["tradeToken"] = token_;
    const Json::Value outer = ParseJson(broker->HandleApi(path, MakeRequestEnvelope(request)));
    // The outer reply is plain JSON whose "data" member holds the real reply, encrypted and in
    // Base64. Callers therefore see the decrypted inner object, where "data" and "errorInfo" are
    // looked up.
    return ParseJson(AesDecryptFromBase64(outer["data"].asString()));
  }
  // Lets tests write requests as JSON literals. The parsed value selects the Json::Value overload,
  // so this does not call itself.
  Json::Value Call(const std::string& path, const char* request) { return Call(path, ParseJson(request)); }
  // A page as the program opens it, with the language in its query.
  std::string Page(const std::string& path) {
    httplib::Client http("127.0.0.1", broker->ApiPort());
    // With redirects followed, the status and body checked below are those of the page finally
    // reached.
    http.set_follow_location(true);
    // A path that already has a query must be extended with "&": "/pay/checkout?id=1" becomes
    // "/pay/checkout?id=1&language=de-DE&theme=1", while "/pages/help" gets
    // "?language=de-DE&theme=1".
    auto page = http.Get(path + (path.find('?') == std::string::npos ? "?" : "&") + "language=" + language_ + "&theme=1");
    EXPECT_TRUE(page && page->status == 200) << path;
    // The expectation above does not stop the test, so a failed connection must not be
    // dereferenced here; the caller then compares against an empty page.
    return page ? page->body : std::string();
  }
  // Finds the product id the order calls need from a code and a lot size. Lots are compared with a
  // small tolerance because they are floating point. The result is empty when nothing matches, and
  // the last match wins if there are several.
  std::string Spec(const std::string& code, double lots) {
    std::string id;
    broker->WithState([&](broker::Market&, broker::Book& book) {
      for (const broker::Spec& s : book.Specs())
        if (s.code == code && std::abs(s.lots - lots) < 1e-9) id = s.id;
    });
    return id;
  }
  // The notices pushed to the demo account while f runs, each as {"title","body"}.
  std::vector<Json::Value> Pushed(const std::function<void()>& f, const std::string& until) {
    // The probe is declared before the client that holds a pointer to it, so it is destroyed after
    // the client.
    broker_test::ChannelProbe push("dravik-channel-key", ",\"uuid\":\"u-100001\"");
    tcp::CTcpClient client(&push);
    EXPECT_TRUE(client.Start("127.0.0.1", broker->PushPort()));
    // f must wait for the sign-in on the push channel, or its notice could go out before this
    // client is there to receive it. The count of exactly 1 assumes that no other client is signed
    // in to this broker.
    EXPECT_TRUE(broker_test::WaitUntil([&] { return broker->PushServer().AuthenticatedCount() == 1; }));
    f();
    // Pushes arrive asynchronously, so the text is awaited rather than read at once. The caller
    // picks an "until" that occurs in the expected notice, such as the order id.
    EXPECT_TRUE(push.WaitFor([&] { return push.text.find(until) != std::string::npos; })) << until;
    std::vector<Json::Value> notices;
    std::lock_guard<std::mutex> lock(push.m);
    // Messages end in "$_". From "A$_B$_C" the loop takes A and B, stepping two characters past
    // each mark, and leaves C because its end has not arrived.
    for (size_t start = 0, end; (end = push.text.find("$_", start)) != std::string::npos; start = end + 2) {
      const Json::Value n = ParseJson(push.text.substr(start, end - start));
      // Messages of other types share the channel and are dropped, so callers can index the result
      // as notices only.
      if (n["type"] == "notice") notices.push_back(n);
    }
    client.Stop();
    return notices;
  }
  // Public because the tests start the broker, step it and change its state directly.
  std::unique_ptr<broker::Broker> broker;

 private:
  // token_ stays empty until the constructor's login returns, and Call relies on that to tell the
  // login from later requests.
  std::string language_, token_;
};

// Returns the first title's text, or an empty string when there is none, so a missing title shows
// up as a failed comparison.
std::string TitleOf(const std::string& page) {
  std::smatch m;
  return std::regex_search(page, m, std::regex("<title>([^<]*)</title>")) ? m[1].str() : std::string();
}
std::string FirstBold(const std::string& page) {
  std::smatch m;
  return std::regex_search(page, m, std::regex("<b>([^<]*)</b>")) ? m[1].str() : std::string();
}

// For each family of what the stand-in says, what a trader reads in each language.
TEST(BrokerLanguages, EachFamilyOfWordsIsInTheCallersLanguage) {
  struct Family {
    const char* what;
    // Brings the trader to the state it needs and returns the text to compare, with changing parts
    // such as order ids replaced by placeholders.
    std::function<std::string(Trader&)> read;
    const char* words[3];  // en, de, es
  };
  const Family families[] = {
      {"the session's reason",
       [](Trader& t) { return t.Call("/api/trade/positions/hold/list", R"({"tradeToken":"stale"})")["errorInfo"].asString(); },
       {"Your session has expired. Please sign in again.", "Ihre Sitzung ist abgelaufen. Bitte melden Sie sich erneut an.",
        "Su sesión ha caducado. Inicie sesión de nuevo."}},
      {"the check-in's days", [](Trader& t) { return t.Call("/api/user/sign/select")["data"]["subTitle"].asString(); },
       {"Checked in 2 of 7 days", "An 2 von 7 Tagen eingecheckt", "Registrado 2 de 7 días"}},
      {"the check-in's reply", [](Trader& t) { return t.Call("/api/user/sign/insert")["data"]["msg"].asString(); },
       {"Checked in: +$0.5", "Eingecheckt: +$0.5", "Registrado: +$0.5"}},
      {"the check-in's question",
       [](Trader& t) {
         const Json::Value d = t.Call("/api/user/sign/endorsement/status")["data"];
         return d["question"].asString() + " " + d["modelList"][1]["answer"].asString();
       },
       {"Which order closes a position when the price falls to a level you set? Stop loss",
        "Welche Order schließt eine Position, wenn der Kurs auf ein von Ihnen gesetztes Niveau fällt? Stop-Loss",
        "¿Qué orden cierra una posición cuando el precio cae a un nivel que usted fijó? Stop loss"}},
      {"the make-up's reply", [](Trader& t) { return t.Call("/api/user/sign/insert/answer", R"({"answer":2})")["data"]["msg"].asString(); },
       {"Right! The missed day is made up: +$0.3", "Richtig! Der verpasste Tag ist nachgeholt: +$0.3",
        "¡Correcto! El día perdido está recuperado: +$0.3"}},
      {"a quick entry", [](Trader& t) { return t.Call("/api/startup/select/buttons")["data"][1]["title"].asString(); },
       {"Task centre", "Aufgaben", "Centro de tareas"}},
      {"an offer card",
       [](Trader& t) {
         const Json::Value o = t.Call("/api/user/voucher/wallet/v2")["data"]["activityCredits"][0];
         return o["title"].asString() + " | " + o["remark"].asString();
       },
       {"Deposit $100, get $10 | The bonus comes as a voucher for any contract",
        "$100 einzahlen, $10 erhalten | Der Bonus kommt als Gutschein für jeden Kontrakt",
        "Deposite $100 y reciba $10 | El bono llega como cupón para cualquier contrato"}},
      {"the task centre's tabs",
       [](Trader& t) {
         std::string tabs;
         // The reply is kept in a named variable because the loop walks a reference into it;
         // looping over the call's result directly could leave that reference pointing into a
         // destroyed temporary.
         const Json::Value reply = t.Call("/api/user/task/select/title");
         // Each title is followed by a space, the last one too, which is why the expected strings
         // end in a space.
         for (const Json::Value& tab : reply["data"]) tabs += tab["title"].asString() + " ";
         return tabs;
       },
       {"Newcomer Daily Weekly ", "Einsteiger Täglich Wöchentlich ", "Novato Diarias Semanales "}},
      {"a task", [](Trader& t) { return t.Call("/api/user/task/select/type", R"({"taskType":0})")["data"]["infoList"][2]["taskName"].asString(); },
       {"Make a first deposit", "Erste Einzahlung tätigen", "Haga un primer depósito"}},
      {"a refusal",
       [](Trader& t) {
         Json::Value o;
         // 200 orders of the 1.0 lot product ask for more margin than the demo account has free,
         // which draws the refusal.
         o["orderNumber"] = 200;
         o["productId"] = t.Spec("BTCUSD", 1.0);
         o["type"] = 1;
         return t.Call("/api/trade/positions/create/V2", o)["errorInfo"].asString();
       },
       {"Insufficient free margin", "Freie Margin reicht nicht aus", "Margen libre insuficiente"}},
      {"the order panel's result line",
       [](Trader& t) {
         Json::Value o;
         o["orderNumber"] = 1;
         o["productId"] = t.Spec("EURUSD", 0.01);
         o["type"] = 1;
         // The price is sent as text, and the expected description repeats it with all five
         // decimals.
         o["price"] = "1.00000";
         const Json::Value d = t.Call("/api/trade/entrust/create", o)["data"];
         return d["msg"].asString() + "  " + d["desc"].asString();
       },
       {"Pending order placed  Fills when the price reaches 1.00000",
        "Pending Order platziert  Wird ausgeführt, wenn der Kurs 1.00000 erreicht",
        "Orden pendiente enviada  Se ejecuta cuando el precio llegue a 1.00000"}},
      {"a voucher's terms",
       [](Trader& t) {
         const Json::Value v = t.Call("/api/user/voucher/wallet/v2")["data"]["limitCredits"][0];
         return v["title"].asString() + " | " + v["remark"].asString();
       },
       {"Gold voucher | Pays the fee of one order on XAUUSD", "Gold-Gutschein | Bezahlt die Gebühr einer Order auf XAUUSD",
        "Cupón de oro | Paga la comisión de una orden en XAUUSD"}},
      {"a market analysis and its page, opened at the address the list gives",
       [](Trader& t) {
         const Json::Value a = t.Call("/api/information/analysis")["data"]["list"][0];
         // As the reader loads it: the article's id and the theme added, nothing else.
         std::string url = a["url"].asString();
         // The language is deliberately not added, so the translated title has to come from the
         // address as the list gave it. The separator depends on whether that address already has
         // a query.
         url += (url.find('?') == std::string::npos ? "?" : "&") + std::string("informationId=") + a["id"].asString() + "&theme=1";
         const std::string origin = "http://127.0.0.1:" + std::to_string(t.broker->ApiPort());
         // rfind with position 0 tests for a prefix. The port is known only at run time, so the
         // origin is built from the running broker and then cut off to leave the path that httplib
         // expects.
         EXPECT_EQ(url.rfind(origin, 0), 0u) << url;
         httplib::Client http("127.0.0.1", t.broker->ApiPort());
         auto page = http.Get(url.substr(origin.size()));
         EXPECT_TRUE(page && page->status == 200) << url;
         return a["title"].asString() + " | " + TitleOf(page ? page->body : std::string());
       },
       {"USDJPY: momentum fades near resistance (45) | USDJPY: momentum fades near resistance (45)",
        "USDJPY: Schwung lässt nahe dem Widerstand nach (45) | USDJPY: Schwung lässt nahe dem Widerstand nach (45)",
        "USDJPY: el impulso se agota cerca de la resistencia (45) | USDJPY: el impulso se agota cerca de la resistencia (45)"}},
      {"the copy-trading side panel",
       [](Trader& t) {
         const std::string page = t.Page("/tovrapcstatic/rechargebanner/learn.html");
         return TitleOf(page) + " | " + FirstBold(page);
       },
       {"Copy trading | Follow a master", "Copy-Trading | Einem Master folgen", "Copy trading | Siga a un máster"}},
      {"the check-in's rules", [](Trader& t) { return TitleOf(t.Page("/tovrapcstatic/pc_rule/Check_rules.html")); },
       {"Check-in rules", "Check-in-Regeln", "Reglas del registro"}},
      {"a price alert's notice",
       [](Trader& t) {
         t.Call("/api/quotation/reminder/list");  // the account's latest call names its language
         const std::vector<Json::Value> pushed = t.Pushed(
             [&] {
               // The first alert is rewritten in place to a known price, so the notice can be
               // checked for 1.08500.
               t.broker->WithApiState([](broker::BrokerState& s) {
                 s.alerts[0].price = "1.08500";
                 s.alerts[0].floatPips = "1000";  // within reach at the first tick
               });
               // The broker is stepped by hand, after the alert has been changed and the push
               // client has signed in.
               t.broker->Step();
             },
             "EURUSD");
         // With no notice the value is null, whose members read as empty strings, so the
         // comparison fails with " | " instead of the test crashing.
         const Json::Value n = pushed.empty() ? Json::Value() : pushed[0];
         // The bid it fired at moves with the market.
         return n["title"].asString() + " | " +
                std::regex_replace(n["body"].asString(), std::regex(R"([0-9]+\.[0-9]+)"), "<ask>",
                                   std::regex_constants::format_first_only);
       },
       {"Price alert: EURUSD | EURUSD ask <ask> reached your alert at 1.08500.",
        "Preisalarm: EURUSD | EURUSD Ask <ask> hat Ihren Alarm bei 1.08500 erreicht.",
        "Alerta de precio: EURUSD | El ask de EURUSD, <ask>, alcanzó su alerta en 1.08500."}},
      {"a stop's notice",
       [](Trader& t) {
         Json::Value o;
         o["orderNumber"] = 1;
         o["productId"] = t.Spec("EURUSD", 0.01);
         o["type"] = 1;
         // The stop is set to 100 and the bid is later lowered by 500, which leaves a wide gap
         // between them when the broker takes its next step.
         o["stopLoss"] = 100;
         o["voucherIds"] = "";
         // The id serves twice: Pushed waits until it appears in the channel, and it is then
         // replaced by "<id>" because the expected words cannot know it.
         const std::string id = t.Call("/api/trade/positions/create/V2", o)["data"]["orderId"].asString();
         const std::vector<Json::Value> pushed = t.Pushed(
             [&] {
               // The bid is lowered before Step, so that the step finds the price already beyond
               // the stop.
               t.broker->WithState([](broker::Market& m, broker::Book&) { m.SetBid("EURUSD", m.GetQuote("EURUSD")->bid - 500); });
               t.broker->Step();
             },
             id);
         // The last notice is taken because others may have been pushed before the one that names
         // the position.
         const Json::Value n = pushed.empty() ? Json::Value() : pushed.back();
         std::string body = n["body"].asString();
         if (const size_t at = body.find(id); at != std::string::npos) body.replace(at, id.size(), "<id>");
         return n["title"].asString() + " | " + body;
       },
       {"Stop-loss | Position <id> EURUSD closed by stop-loss", "Stop-Loss | Position <id> EURUSD durch Stop-Loss geschlossen",
        "Stop loss | Posición <id> EURUSD cerrada por stop loss"}},
  };
  for (const Family& f : families)
    for (int l = 0; l < 3; ++l) {
      // A new Trader for each family and language means a new account state and a new login, so
      // the order of the table does not matter. A broker that fails to start ends the test, while
      // a wrong text is reported and the loop goes on.
      Trader trader(kLanguages[l]);
      ASSERT_TRUE(trader.broker->Start());
      EXPECT_EQ(f.read(trader), f.words[l]) << f.what << " in " << kLanguages[l];
    }
}

// The texts the program's own language table keeps as in English ("Stop loss" in Spanish).
std::set<std::string> KeptInEnglish(const std::string& language) {
  const auto load = [](const std::string& code) {
    // A file that cannot be opened yields empty text and so an empty map. Nothing is then kept,
    // which makes the caller's check stricter rather than looser.
    std::ifstream in(std::string(DRAVIK_SOURCE_DIR) + "/theme/default/lang/" + code + ".xml");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::string, std::string> items;
    // The pattern itself contains a parenthesis followed by a quote, which would end a plain raw
    // string, hence the "re" delimiter.
    const std::regex item(R"re(<item src="([^"]+)">([^<]*)</item>)re");
    for (std::sregex_iterator it(text.begin(), text.end(), item), end; it != end; ++it) items[(*it)[1]] = (*it)[2];
    return items;
  };
  const auto en = load("en"), other = load(language.substr(0, 2));
  std::set<std::string> kept;
  for (const auto& [id, text] : en)
    if (other.count(id) && other.at(id) == text) kept.insert(text);
  return kept;
}

// Two traders in the same state, one in English and one in German or Spanish, ask the same: no
// text of the stand-in's own is the same in both (the traders' own words, names and codes
// aside, and the terms the program's own tables keep in English), in the replies and in the
// pages.
TEST(BrokerLanguages, NothingTheStandInWritesStaysEnglish) {
  // These are member names, not texts: compare skips such a member with everything below it.
  const std::set<std::string> ownWords = {"reason", "nickName", "nick", "username", "email", "translatedText"};
  // Takes a text for prose when two neighbouring words each have at least two lower-case letters
  // in a row. "Stop loss" matches through "top loss", while "EURUSD" or a single word such as
  // "Gold" does not, so codes and one-word labels go unreported.
  const std::regex words(R"([a-z]{2,}[ ,.:;!?]+[A-Za-z]*[a-z]{2,})");
  const std::set<std::string> sameEverywhere = {"Dravik Speed", "Wall Street 30", "US Tech 100", "Demo trader"};
  // Filled again for each language in the loop below; the lambda captures it by reference and so
  // sees the current set.
  std::set<std::string> kept;
  // Texts with "@" or "://" are left out, since e-mail and web addresses are rightly the same in
  // every language.
  const auto english = [&](const std::string& text) {
    return std::regex_search(text, words) && !sameEverywhere.count(text) && !kept.count(text) &&
           text.find('@') == std::string::npos && text.find("://") == std::string::npos;
  };
  // The same calls, in the order a trader's session makes them.
  const auto session = [](Trader& t) {
    std::vector<std::pair<std::string, Json::Value>> replies;
    const auto ask = [&](const std::string& path, const char* request = "{}") { replies.emplace_back(path, t.Call(path, request)); };
    Json::Value o;
    o["orderNumber"] = 1;
    o["productId"] = t.Spec("XAUUSD", 0.01);
    o["type"] = 1;
    o["voucherIds"] = "";
    // A position is opened and closed, then a pending order and another position are created, so
    // that the history and holding lists asked for below have entries whose words can be compared.
    const std::string id = t.Call("/api/trade/positions/create/V2", o)["data"]["orderId"].asString();
    // The id is placed in the JSON without quotes, so it is sent as a number.
    t.Call("/api/trade/positions/close/V2", ("{\"orderId\":" + id + "}").c_str());
    o["price"] = "1000";
    t.Call("/api/trade/entrust/create", o);
    t.Call("/api/trade/positions/create/V2", o);
    for (const char* path : {"/api/startup/init", "/api/dict/login/country", "/api/startup/select/buttons", "/api/startup/switch",
                             "/api/quotation/symbol/list", "/api/quotation/favorite/list", "/api/trade/product/list",
                             "/api/trade/positions/hold/list", "/api/trade/entrust/hold/list", "/api/trade/positions/history/list",
                             "/api/quotation/reminder/product/setting/list", "/api/quotation/reminder/list",
                             "/api/user/voucher/wallet/v2", "/api/user/voucher/wallet", "/api/user/voucher/used/history",
                             "/api/user/voucher/popup", "/api/user/voucher/list/v2", "/api/recharge/pop/gift",
                             "/api/recharge/pop/gift/cycle", "/api/notice/list", "/api/mc/select/quo", "/api/mc/select/trade",
                             "/api/mc/select/gg", "/api/mc/select/mail", "/api/mc/select/sysnews", "/api/user/sign/select",
                             "/api/user/sign/endorsement/status", "/api/user/task/select/title", "/api/information/analysis",
                             "/api/activity/banner/list", "/api/welfare/select/every/day/gift", "/api/option/product/list",
                             "/api/trade/copyorder/list"})
      ask(path);
    ask("/api/trade/entrust/history/list", R"({"status":0})");
    ask("/api/user/voucher/receive/history", R"({"page":1,"type":0,"pageSize":50})");
    ask("/api/recharge/type/list", R"({"currency":"USD"})");
    ask("/api/product/des/info", R"({"code":"USDJPY"})");
    ask("/api/product/des/stockpk", R"({"code":"USDJPY"})");
    for (const char* type : {R"({"taskType":0})", R"({"taskType":1})", R"({"taskType":2})"}) ask("/api/user/task/select/type", type);
    // Answer 2 is the one the first test expects to be right, so answer 1 asks for a reply that
    // test does not cover.
    ask("/api/user/sign/insert/answer", R"({"answer":1})");
    ask("/api/user/task/insert/reward", R"({"taskId":"T-3"})");
    ask("/api/option/order/create", R"({"contract":"EURUSD","amount":"7","type":2,"simulation":1})");
    ask("/api/user/info/update/nick", R"({"nickName":""})");
    return replies;
  };
  const std::vector<std::string> pages = {
      "/", "/pages/help", "/pages/support", "/pages/deposit", "/pages/banner", "/pages/benefit", "/pages/calendar",
      "/pages/academy", "/pages/trading-week", "/pages/voucher-rules", "/pages/about-you", "/pages/about-you/done",
      "/pages/welfare/tasks", "/pages/welfare/members", "/pages/download", "/pages/analysis/5001", "/pages/message/3",
      "/tovrapcstatic/welfare_center/index.html", "/tovrapcstatic/authlogin/index.html", "/o/oauth2/auth",
      "/tovrapcstatic/rechargebanner/learn.html", "/tovrapcstatic/rechargebanner/master_trader.html",
      "/tovrapcstatic/how_to_trade.html", "/tovrapcstatic/pc_rule/quick_rules.html", "/tovrapcstatic/pc_rule/Check_rules.html",
      "/tovrapcstatic/withdraw.html", "/tovrapcstatic/vip.html", "/activity/withdraw/banner/Asset_guarantee.html",
      "/feedback", "/reset", "/pay/checkout?id=1", "/pay/done?id=1&result=paid"};
  // The words a page shows: its text, outside its style and script.
  const std::regex hidden(R"(<style>[\s\S]*?</style>|<script>[\s\S]*?</script>)");
  // Captures the text between a ">" and the next "<" if it has at least one letter: "<b>Follow a
  // master</b>" gives "Follow a master". Text inside attributes is not seen.
  const std::regex visible(R"(>([^<>]*[A-Za-z][^<>]*)<)");
  Trader en("en-US");
  ASSERT_TRUE(en.broker->Start());
  // The English session runs once and serves both comparisons.
  const auto enReplies = session(en);
  for (const char* language : {"de-DE", "es-ES"}) {
    SCOPED_TRACE(language);
    kept = KeptInEnglish(language);
    Trader other(language);
    ASSERT_TRUE(other.broker->Start());
    const auto otherReplies = session(other);
    // The loop over replies indexes both lists with one counter, so unequal lengths must end the
    // test here.
    ASSERT_EQ(otherReplies.size(), enReplies.size());
    // The lambda calls itself while walking nested values, so it needs a named std::function with
    // its type spelled out.
    std::function<void(const std::string&, const std::string&, const Json::Value&, const Json::Value&)> compare =
        [&](const std::string& path, const std::string& key, const Json::Value& a, const Json::Value& b) {
          if (ownWords.count(key)) return;
          if (a.isString() && b.isString()) {
            // Equal strings alone are no failure, since numbers, codes and names are equal too;
            // they must also read as English prose.
            if (a == b && english(a.asString())) ADD_FAILURE() << path << " \"" << key << "\" stays English: " << a.asString();
          } else if (a.isObject() && b.isObject()) {
            // Walks the English side's members. One that the other reply lacks reads as null
            // there, matches no branch and is passed over.
            for (const std::string& member : a.getMemberNames()) compare(path, member, a[member], b[member]);
          } else if (a.isArray() && b.isArray()) {
            // Elements inherit the array's key, so an array under a name in ownWords is skipped as
            // well. Only the length both arrays share is compared.
            for (Json::ArrayIndex i = 0; i < a.size() && i < b.size(); ++i) compare(path, key, a[i], b[i]);
          }
        };
    for (size_t i = 0; i < enReplies.size(); ++i) compare(enReplies[i].first, "", enReplies[i].second, otherReplies[i].second);
    for (const std::string& path : pages) {
      const std::string a = std::regex_replace(en.Page(path), hidden, ""), b = std::regex_replace(other.Page(path), hidden, "");
      // Collecting the other page's texts in a set finds an untranslated text even where it stands
      // at a different place on the page.
      std::set<std::string> shown;
      for (std::sregex_iterator it(b.begin(), b.end(), visible), end; it != end; ++it) shown.insert((*it)[1].str());
      for (std::sregex_iterator it(a.begin(), a.end(), visible), end; it != end; ++it) {
        const std::string text = (*it)[1].str();
        if (shown.count(text) && english(text)) ADD_FAILURE() << path << " stays English: " << text;
      }
    }
  }
}

// The help centre names the order button as the program labels it, in each language.
TEST(BrokerLanguages, TheHelpCentreNamesTheOrderButtonInTheProgramsWords) {
  for (const char* language : kLanguages) {
    // The expected label is read from the program's own table instead of being written here, so a
    // renamed button makes this test fail until the help page follows.
    std::ifstream table(std::string(DRAVIK_SOURCE_DIR) + "/theme/default/lang/" + std::string(language).substr(0, 2) + ".xml");
    const std::string text((std::istreambuf_iterator<char>(table)), std::istreambuf_iterator<char>());
    std::smatch label;
    // A missing table or entry stops the test here, before an empty label could be searched for.
    ASSERT_TRUE(std::regex_search(text, label, std::regex(R"re(<item src="3_22">([^<]+)</item>)re"))) << language;
    Trader trader(language);
    ASSERT_TRUE(trader.broker->Start());
    const std::string help = trader.Page("/pages/help");
    // The label must follow a space and be followed by a full stop, so finding it inside a longer
    // word or in mid-sentence does not count.
    EXPECT_NE(help.find(" " + label[1].str() + "."), std::string::npos) << language << ": " << help;
  }
}

}  // namespace
