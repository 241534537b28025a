// What the stand-in's API routes share: the market, the demo account and the server-side state
// of every subsystem, all guarded by one lock that the dispatcher holds while a route runs.
// Each subsystem keeps its own state in its own section below and its routes in its own
// Routes*.cpp file.
#pragma once

#include <cstdint>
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

struct BrokerState {
  BrokerState(const BrokerOptions& o, std::int64_t startMs)
      : options(o), market(o.seed, startMs, o.extraInstruments), book(market, o.balance) {}

  const BrokerOptions& options;
  std::mutex mutex;  // guards everything below
  Market market;
  Book book;
  Misbehaviour misbehaviour;
  std::uint16_t quotePort = 0, pushPort = 0;

  // --- account -------------------------------------------------------------------------------
  // One trading session at a time: the last sign-in's token, for the account sessionUuid.
  std::string tradeToken;
  std::string sessionUuid;
  int signIns = 0;
  std::uint16_t apiPort = 0;                       // for the addresses of pages and pictures
  std::map<std::string, BrokerAccount> accounts;  // by uuid; the demo account is created first
  int nextAccount = 1;                             // numbers the next registered account
  std::map<std::string, std::string> smsCodes;     // "<purpose>|<telCode>|<phone>" -> code
  int smsSent = 0;
  std::map<std::string, int> verificationMails;    // by address
  // --- /account ------------------------------------------------------------------------------

  // --- quote ---------------------------------------------------------------------------------
  // The account's favourites by trade code, in the order the client last sent them.
  std::vector<std::string> favorites{"EURUSD", "XAUUSD", "BTCUSD"};
  // --- /quote --------------------------------------------------------------------------------

  // --- trade ---------------------------------------------------------------------------------
  // --- /trade --------------------------------------------------------------------------------

  // --- order ---------------------------------------------------------------------------------
  std::set<std::string> closedMarkets;  // trade codes that refuse new orders
  int orderCalls = 0;                   // market and pending orders received
  int lossCounter = 0;                  // calls of the lose-reply path so far
  // Registration vouchers that pay one trial order each: id -> status (1 usable, 2 used).
  std::map<std::string, int> trialVouchers{{"TV-100", 1}, {"TV-101", 1}};
  // Wallet vouchers that pay the fee of a market order: the general credit (any contract) and
  // vouchers bound to contracts ("" = any). A voucher pays one order.
  struct CreditVoucher {
    std::string id, title, contracts, amount;
    std::int64_t expireDate = 0;
    int inUseTime = 1;
    bool used = false;
  };
  std::string generalCredit = "5.00";  // amount of the general credit; "0" once used
  std::vector<CreditVoucher> creditVouchers{
      {"CV-7", "Gold voucher", "XAUUSD", "3.00", 1893456000, 1, false},
      {"CV-8", "Forex voucher", "EURUSD,GBPUSD", "2.00", 1861920000, 1, false},
      {"CV-9", "Coming soon", "", "4.00", 1893456000, 0, false}};
  // "/api/user/voucher/list/v2": the trial vouchers' types and the novice gift offered.
  std::map<std::string, int> trialVoucherTypes{{"TV-100", 0}, {"TV-101", 2}};
  bool noviceGift = true;
  // Rebates by trade code: the volume option's "price" -> {"text", "rebate"}.
  std::map<std::string, std::map<std::string, std::pair<std::string, std::string>>> rebates;
  std::string lastRebate;                        // "rebate" of the last market order
  std::map<std::int64_t, std::string> copyReasons;  // order id -> reason
  // --- /order --------------------------------------------------------------------------------

  // --- user ----------------------------------------------------------------------------------
  std::map<std::string, std::string> userValues;
  RechargeState recharge;
  // --- /user ---------------------------------------------------------------------------------

  // --- startup -------------------------------------------------------------------------------
  // --- /startup ------------------------------------------------------------------------------

  // --- pages ---------------------------------------------------------------------------------
  // --- /pages --------------------------------------------------------------------------------
};

}  // namespace broker
