// What the stand-in's API routes share: the market, the accounts and the server-side state of
// every subsystem, all guarded by one lock that the dispatcher holds while a route runs.
// Each subsystem keeps its own state in its own section below and its routes in its own
// Routes*.cpp file. Everything that belongs to one account (its book, vouchers, payments and
// offers, alerts, check-in, tasks and their claims, gifts, mailbox and read marks, quick trades,
// copy reasons, answers and settings) lives in AccountState: the session's account is the one in
// place, the others wait in otherAccounts, so that every route reads and changes only the
// signed-in trader's. What stays in BrokerState is the broker's own (the market, its offers and
// catalogue, the ids it hands out) or a test's (counters, canned replies, misbehaviour).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <json/value.h>

#include "tools/broker/Book.h"
#include "tools/broker/Broker.h"
#include "tools/broker/Market.h"

namespace broker {

// A day of the market's clock: check-in days and daily tasks follow it.
constexpr std::int64_t kMarketDayMs = 24LL * 3600 * 1000;

// Built before any account, whose book prices from it.
struct BrokerMarket {
  BrokerMarket(const BrokerOptions& o, std::int64_t startMs) : market(o.seed, startMs, o.extraInstruments) {}
  Market market;
};

// One account's own state. The defaults are the demo account's; a new account starts from
// NewAccountState.
struct AccountState {
  AccountState(const Market& market, double balance, std::int64_t firstId = 100001) : book(market, balance, firstId) {}

  Book book;

  // quote
  // The account's favourites by trade code, in the order the client last sent them.
  std::vector<std::string> favorites{"EURUSD", "XAUUSD", "BTCUSD"};

  // order
  // Registration vouchers that pay one trial order each: id -> status (1 usable, 2 used).
  std::map<std::string, int> trialVouchers{{"TV-100", 1}, {"TV-101", 1}};
  // "/api/user/voucher/list/v2": the trial vouchers' types and whether the welcome gift is
  // offered (it goes once its deposit is paid).
  std::map<std::string, int> trialVoucherTypes{{"TV-100", 0}, {"TV-101", 2}};
  bool noviceGift = true;
  std::map<std::int64_t, std::string> copyReasons;  // order id -> reason

  // wallet
  // Credit vouchers that pay the fee of a market order: the general credit (any contract) and
  // vouchers bound to contracts ("" = any). An order's fee is paid by the vouchers it names or by
  // the balance, never by both, and the vouchers give up only what the fee needs (those bound to
  // contracts first, then the earliest to expire, the general credit last), keeping the rest for
  // later orders. A voucher is money from the start of its validity (inUseTime) to its end.
  struct CreditVoucher {
    std::string id;  // the older wallet reply's name for it
    std::string title, contracts, amount;  // amount: as received
    std::int64_t expireDate = 0;  // seconds
    int inUseTime = 1;            // when it became usable; 0: not yet
    double spent = 0;             // paid out to fees so far
    std::uint64_t number = 0;     // the wallet's 64-bit id
    std::int64_t beginDate = 0;
    int kind = 2;  // received-history type: 2 credit voucher, 4 deposit bonus
  };
  std::string generalCredit = "5.00";  // amount of the general credit as received; "0": none
  double generalCreditSpent = 0;       // paid out to fees so far
  std::uint64_t generalCreditNumber = 4294967296001ULL;
  std::int64_t generalCreditExpire = 1893456000;
  std::string generalCreditWaiting = "0";  // credit waiting to be collected
  std::vector<CreditVoucher> creditVouchers{
      {"CV-7", "Gold voucher", "XAUUSD", "3.00", 1893456000, 1, 0, 4294967296007ULL, 1765400000},
      {"CV-8", "Forex voucher", "EURUSD,GBPUSD", "2.00", 1861920000, 1, 0, 4294967296008ULL, 1765400000},
      {"CV-9", "Coming soon", "", "4.00", 1893456000, 0, 0, 4294967296009ULL, 1890000000}};
  // What each order's fee took from each voucher: the voucher (its number), the amount and the
  // position it paid for.
  struct VoucherSpend {
    std::uint64_t number = 0;
    std::string amount, code, price;
    int buyType = 1;
    std::int64_t positionId = 0;
    std::int64_t useTime = 0;  // seconds
  };
  std::vector<VoucherSpend> voucherSpends;
  // Payments started with "/api/recharge/pay" and finished on the stand-in's payment page.
  struct Payment {
    std::int64_t id = 0;
    std::string amount, currency, packageId, methodId, rechargeSource;
    std::string status = "pending";  // "paid", "cancelled"
  };
  std::vector<Payment> payments;
  // A deposit offer: what to deposit, the bonus it brings (as a voucher), until when.
  struct DepositOffer {
    std::uint64_t number = 0;
    std::string packageId, title, amount, bonus, remark;
    std::int64_t expireDate = 0;  // seconds
  };
  // Offers the account received as the welfare centre's gift; the wallet lists them with the
  // broker's own.
  std::vector<DepositOffer> giftedOffers;

  // user: the per-user values ("/api/user/value/add", "/api/user/value/list")
  std::map<std::string, std::string> userValues;

  // alarm
  // The account's price alerts, oldest first; pids count up from the broker's nextAlertPid. An alert fires
  // once, when its side's price (1 the bid, 2 the ask) comes within its float of the alert
  // price or passes it; it is then pushed as a notice and leaves the list, as an expired one does.
  struct Alert {
    int pid = 0;
    int buyType = 1;    // 1 the bid (sell side), 2 the ask (buy side)
    int cycleType = 1;  // 1 valid for a day, 2 for a week
    std::string code, price, floatPips;
    std::int64_t createTime = 0, expirationTime = 0;  // milliseconds
    std::int64_t updateTime = 0;
    std::int64_t lastPoints = -1;  // the side's price at the last tick; -1 before the first
  };
  static constexpr std::int64_t kAlertsSetAround = 1765500000000;  // the market start the times below assume
  std::vector<Alert> alerts{{11, 2, 1, "EURUSD", "1.09500", "10", 1765400000000, 1766000000000},
                            {12, 1, 2, "EURUSD", "1.07500", "20", 1765450000000, 1766100000000},
                            {13, 2, 1, "XAUUSD", "2050.00", "50", 1765460000000, 1766000000000}};

  // quicktrade
  double demoBalance = 800;  // the quick-trade demo account
  // A quick (fixed-amount) position: its stake is taken at the order (from the demo balance or
  // from the book's balance), the stake and the payout come back when it closes at its
  // take-profit level, nothing at its stop-loss level, the stake alone when it expires at its
  // opening price.
  struct QuickPosition {
    std::int64_t id = 0;
    std::string contract, contractName, amount;
    double stake = 0, payout = 0;  // payout: what a win adds on top of the stake
    int buyType = 2;                // 2 up, 1 down
    int digits = 5;
    std::int64_t createPoints = 0, stopLossPoints = 0, stopProfitPoints = 0;  // price levels
    std::int64_t createMs = 0, closePoints = 0, closeMs = 0;
    int closeType = 0;  // 4 take profit, 5 stop loss, 6 expired
    double profitLoss = 0;
    bool demo = true;
  };
  std::vector<QuickPosition> quickOpen;    // oldest first
  std::vector<QuickPosition> quickClosed;  // in closing order

  // message
  // The mailbox by category ("quo", "trade", "gg", "mail", "sysnews"): items newest last, ids
  // counting up across categories. Serving a page marks its items read; the unread counts are
  // what is left unread. Trade items follow the book, market items the prices.
  struct MailItem {
    std::int64_t id = 0;
    Json::Value item;  // as the category's list sends it
    std::string body;  // the text of its page ("/pages/message/<id>")
    bool read = false;
  };
  std::map<std::string, std::vector<MailItem>> mailbox;
  // What the mailbox has told of the book and the market so far.
  std::set<std::int64_t> mailedOpens;
  std::size_t mailedCloses = 0, mailedFinished = 0;
  int UnreadMail(const std::string& category) const {
    auto it = mailbox.find(category);
    int n = 0;
    if (it != mailbox.end())
      for (const MailItem& m : it->second) n += !m.read;
    return n;
  }
  // Today's daily gift: none once one of its rewards was received.
  struct WelfareGift {
    std::string welfareKey = "WF-DAY-1";
    int selectType = 0;
    Json::Value rewards{Json::arrayValue};
    bool received = false;
    std::int64_t receivedId = 0;
  } welfareGift;
  // The check-in cycle: one entry per day, status 0 open, 1 checked in, 2 missed; today's index.
  struct SignDay {
    std::string credit;
    int status = 0;
    bool paid = false;  // its credit was booked (a day the server keeps open is paid once)
  };
  std::vector<SignDay> signDays{{"0.1", 1}, {"0.2", 1}, {"0.3", 2}, {"0.5", 0}, {"0.5", 0}, {"0.8", 0}, {"1", 0}};
  int signToday = 3;
  bool signStreakPaid = false;  // the voucher of seven days in a row
  std::string signExtraShow = "0";      // the extra streak slot: shown ("1"), missed ("1") or earned ("0")
  std::string signExtraStatus = "0";
  std::int64_t signDay = 0;  // the market day signToday is; the cycle follows the market's days

  // Tasks by task type: status "0" reward waiting, "1" to do, "2" received. A combined task
  // (category "4") is claimed one sub-task at a time; its own status follows theirs. A task with
  // a goal is done by what the account books: trades on the market's day (done counts them up
  // to target, and starts again with the next day), a first trade, a trade of one code, a
  // deposit paid, an analysis the stand-in served for reading, both e-mail and phone bound,
  // today's check-in, or target days checked in this cycle.
  enum class Goal { None, TradesToday, Deposit, ReadAnalysis, FirstTrade, TradeCode, Profile, CheckInToday, CheckInDays };
  struct Task {
    std::string id, name, status, category, reward, link;
    int done = 0, target = 0;
    std::string icon;        // a quick-entry picture's name ("/static/quick/<icon>.png")
    std::vector<Task> subs;  // sub-tasks of a combined task
    Goal goal = Goal::None;
    std::string code;  // Goal::TradeCode: the trade code
  };
  std::map<int, std::vector<Task>> tasks;
  std::int64_t taskDay = 0;                 // the market day the daily tasks are of
  std::set<std::int64_t> tradesCounted;    // positions the trade counts have taken in
  bool analysisRead = false;               // an article's page was served while it was in place

  // user
  RechargeState recharge;  // the about-you answer, the deposit currency and country
  // wallet: codes of "/api/user/voucher/popup/insert" (the trial rules the trader has seen)
  std::vector<std::string> trialRuleReports;

  // message
  // The deposit offer of "/api/startup/select/recharge": none unless rechargeAmount is set;
  // recharge "1" says the trader has deposited. gone: the offer has ended ("80043").
  struct RechargeOffer {
    std::string recharge = "0";
    std::string rechargeAmount, giveAmount;
    std::string countdown = "0";
    std::string currency = "USD";
    std::string packageId = "PKG-OFFER-1";
    bool gone = false;
  } rechargeOffer;
  std::string finishAyAmount;  // "finishAyAmount" of the voucher list
  // Quick-trade results not yet reported as seen ("/api/option/notify/list", "/show" drops one).
  std::vector<Json::Value> optionNotices;
  std::map<std::string, std::int64_t> mailedBids;  // the bid when the last market item was written
  // The notices pushed for the account, oldest first, each as it was pushed with the "id" and
  // "createTime" the message centre gave it ("/api/mc/select/push" lists them). They are kept
  // whether or not a connection of the account took them, as a message centre keeps what it
  // sends; the latest options.pushesKept.
  std::vector<Json::Value> pushed;

  // startup: what the main window polls while the account is signed in
  Json::Value quickPositions{Json::arrayValue};  // "/api/option/hold/list": entries a test fixes
  bool copyOrderNews = false;                    // "/api/trade/copyorder/latest/check"
  int copyType = 0;                              // "cowType" of the account's information

  // The language of the account's latest call ("en-US", "de-DE", ...): what is pushed to it
  // unasked speaks it.
  std::string language = "en-US";
};

// The tasks an account starts with, none of them done (RoutesMessage.cpp).
std::map<int, std::vector<AccountState::Task>> NewcomerTasks();

struct BrokerState : BrokerMarket, AccountState {
  BrokerState(const BrokerOptions& o, std::int64_t startMs)
      : BrokerMarket(o, startMs),
        AccountState(market, o.balance, o.ids.book * kIdsPerBook + 100001),
        options(o),
        nextAccount(o.ids.account - 1),
        accountBooks(o.ids.book + 1),
        nextPaymentId(o.ids.payment),
        nextAlertPid(o.ids.alert),
        nextQuickId(o.ids.quick),
        nextMailId(o.ids.mail) {
    // The first alerts are set about a day before the market's start and run some days past it,
    // whenever it starts.
    for (Alert& a : alerts) {
      a.pid = nextAlertPid++;
      a.createTime += startMs - kAlertsSetAround;
      a.expirationTime += startMs - kAlertsSetAround;
    }
  }
  // Far enough apart that two accounts' positions and orders never share an id.
  static constexpr std::int64_t kIdsPerBook = 10000000;

  const BrokerOptions& options;
  std::mutex mutex;  // guards the whole state, each account's own included
  Misbehaviour misbehaviour;
  std::uint16_t quotePort = 0, pushPort = 0;
  std::map<std::string, int> calls;  // calls that reached a route, by path (refused ones too)
  std::map<std::string, int> sessionRefusals;  // calls refused for a token not the session's, by path
  std::map<std::string, int> lostCalls;  // calls dropped on their way (Misbehaviour::loseCallPath)
  // Tests: a path answers success with this "data" (null included) in place of its own reply.
  std::map<std::string, Json::Value> cannedData;

  // --- account -------------------------------------------------------------------------------
  // One trading session at a time: the last sign-in's token, for the account sessionUuid.
  std::string tradeToken;
  std::string sessionUuid;
  int signIns = 0;  // of this run; the tokens count on from options.ids.session
  std::uint16_t apiPort = 0;                       // for the addresses of pages and pictures
  std::map<std::string, BrokerAccount> accounts;  // by uuid; the demo account is created first
  std::int64_t nextAccount;                        // numbered the last registered account
  std::map<std::string, std::string> smsCodes;     // "<purpose>|<telCode>|<phone>" -> code
  int smsSent = 0;
  std::map<std::string, int> verificationMails;    // by address
  // Whose AccountState is in place (the demo account's until another signs in), and the others'.
  std::string accountInPlace = "u-100001";
  std::map<std::string, AccountState> otherAccounts;
  std::int64_t accountBooks;  // the last book opened; each numbers its positions from its own range
  // Puts the account's state in place (a new account's first), keeping the one there for later.
  void PlaceAccount(const std::string& uuid);
  // Runs f with the account's state in place, then puts back the one that was.
  void WithAccount(const std::string& uuid, const std::function<void()>& f);
  // A newly registered account: the balance the stand-in starts with, the registration vouchers,
  // the day's gift, a check-in cycle and the tasks starting today, and nothing else yet.
  AccountState NewAccountState();
  // --- /account ------------------------------------------------------------------------------

  // --- quote ---------------------------------------------------------------------------------
  // --- /quote --------------------------------------------------------------------------------

  // --- trade ---------------------------------------------------------------------------------
  // --- /trade --------------------------------------------------------------------------------

  // --- order ---------------------------------------------------------------------------------
  std::set<std::string> closedMarkets;  // trade codes that refuse new orders
  int orderCalls = 0;                   // market and pending orders received
  int lossCounter = 0;                  // calls of the lose-reply path so far
  // Rebates by trade code: the volume option's "price" -> {"text", "rebate"}.
  std::map<std::string, std::map<std::string, std::pair<std::string, std::string>>> rebates;
  std::string lastRebate;                        // "rebate" of the last market order
  // --- /order --------------------------------------------------------------------------------

  // --- wallet --------------------------------------------------------------------------------
  std::map<std::string, std::vector<int>> historyPages;  // pages asked, by history path
  // Numbers of vouchers and offers booked from now on, and ids of payments: unique across accounts.
  std::uint64_t nextVoucherNumber = 4294967296100ULL;
  std::int64_t nextPaymentId;
  // The deposit offers of the wallet and the deposit gift box (and the account's own, below).
  std::vector<DepositOffer> depositOffers{
      {8589934593ULL, "PKG-W-100", "Deposit $100, get $10", "100", "10", "The bonus comes as a voucher for any contract",
       1893456000},
      {8589934594ULL, "PKG-W-500", "Deposit $500, get $75", "500", "75", "The bonus comes as a voucher for any contract",
       1893456000}};
  // The order panel's welcome gift, a package of its own that a payment can name.
  DepositOffer welcomeGift{0, "PKG-1", "Welcome gift", "100", "20", "", 0};
  // "/api/recharge/pop/gift": the offer's kind ("0" none, "1" by rate, "2" by amount, "3" other),
  // its package and the milliseconds it has left.
  struct GiftOffer {
    std::string rechargeType = "2";
    std::string packageId = "PKG-W-100";
    std::string giveRate = "10%";
    std::int64_t expireTime = 2 * 3600 * 1000;
  } giftOffer;
  int giftCalls = 0;
  // In place of starting a payment, "/api/recharge/pay" answers this business code with
  // payMessage, and payUrl when set; "80043" refuses the call (the offer has ended).
  std::string payCode, payMessage, payUrl;
  // --- /wallet -------------------------------------------------------------------------------

  // --- startup -------------------------------------------------------------------------------
  std::int64_t fixedTime = 0;                    // "/api/check/time" answers this when set
  Json::Value mainTabs{Json::arrayValue};        // "tabs" of "/api/startup/switch": {"url","title","icon"}
  // --- /startup ------------------------------------------------------------------------------

  // --- alarm ---------------------------------------------------------------------------------
  int alertDeletes = 0;  // delete requests received
  int alertsFired = 0;
  std::int32_t nextAlertPid;  // of every account's alerts
  // --- /alarm --------------------------------------------------------------------------------

  // --- copytrade -----------------------------------------------------------------------------
  // Traders whose orders can be copied (the demo account among them) and their orders, oldest
  // last; the orders' prices and profits follow the market.
  struct Trader {
    std::int64_t cowUserId = 0;
    std::string uuid, nick, avatar;
    std::string weekProfit;  // percent
  };
  struct CopyOrder {
    std::int64_t id = 0, orderId = 0, cowUserId = 0;
    std::string code;
    int buyType = 1;  // 1 buy, 2 sell
    std::int64_t openPoints = 0, closePoints = 0;
    double lots = 0.1, margin = 0;
    std::int64_t createTime = 0;  // milliseconds
    int status = 1;               // 1 open, 2 closed
    std::string reason;
    int baseCopies = 0;  // copies by others; the book's copies of it are added
    std::string fee = "0.00", deferredFee = "0.00";
  };
  std::vector<Trader> traders;
  std::vector<CopyOrder> copyOrders;
  int copyOrderPages = 0;      // "/api/trade/copyorder/list" calls
  int copyOrderRefreshes = 0;  // "/api/trade/copyorder/list/ids" calls
  // --- /copytrade ----------------------------------------------------------------------------

  // --- quicktrade ----------------------------------------------------------------------------
  int demoTopUps = 0;        // top-ups accepted
  std::vector<int> demoTopUpChoices{100, 150, 200};  // the amounts the top-up dialog suggests
  std::int64_t nextQuickId;
  int quickExpirySeconds = 300;  // market seconds a quick position lives without reaching a level
  // Tests: the next order is refused with this code, text and "data"."link" (code empty: none).
  std::string quickRefuseCode, quickRefuseInfo, quickRefuseLink;
  // --- /quicktrade ---------------------------------------------------------------------------

  // --- pages ---------------------------------------------------------------------------------
  // --- /pages --------------------------------------------------------------------------------

  // --- message -------------------------------------------------------------------------------
  int rechargeChecks = 0;  // "/api/startup/select/recharge" calls
  int giftCycleCalls = 0;  // "/api/recharge/pop/gift/cycle" calls
  int rechargeClicks = 0;  // "/api/recharge/pop/second/dlg/btnclick" calls
  // The notice ticker's notices ("/api/notice/list"), in order.
  std::vector<Json::Value> notices;
  int optionNoticeLists = 0;  // "/api/option/notify/list" calls
  std::int64_t nextMailId;
  std::map<std::string, std::vector<int>> mailPages;  // pages asked, by category
  // Gives a notice for the account in place the message centre's next id and the market's time,
  // keeps it among the account's pushed notices and answers it as it is to be pushed.
  Json::Value KeepPushed(Json::Value notice);
  // Adds an unread item to a category and answers its id.
  std::int64_t AddMail(const std::string& category, Json::Value item, std::string body = {}) {
    MailItem m;
    m.id = nextMailId++;
    item["id"] = static_cast<Json::Int64>(m.id);
    m.item = std::move(item);
    m.body = std::move(body);
    mailbox[category].push_back(std::move(m));
    return mailbox[category].back().id;
  }
  // --- news, banners and welfare --------------------------------------------------------------
  // Market analysis articles, oldest first ("/api/information/analysis" pages them newest first).
  std::vector<Json::Value> articles;
  std::vector<int> articlePages;   // pages asked
  std::vector<Json::Value> banners;  // "/api/activity/banner/list"; "imageUrl" relative to the origin
  // The welfare pages of "/api/startup/switch" ("title", "jumpLink" relative to the origin).
  std::vector<Json::Value> welfarePages;
  int giftChecks = 0;  // "/api/welfare/select/every/day/gift" calls
  std::string signMakeUp = "question";  // how a missed day is made up: "question", "task" or "none"
  int signCheckIns = 0;                 // "/api/user/sign/insert" calls
  bool signStaysOpen = false;           // a check-in is answered but today stays open
  std::vector<Json::Value> taskTabs;  // "title" (a text id, Texts.h), "taskType", "showRedDot"
  // --- /message ------------------------------------------------------------------------------
};

}  // namespace broker
