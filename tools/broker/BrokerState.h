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
      : options(o), market(o.seed, startMs), book(market, o.balance) {}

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
