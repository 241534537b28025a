/*
 * Switches whose state the routes see by moving a whole AccountState between the BrokerState's own
 * base part and otherAccounts, so broker-wide members stay put.
 */
#include "tools/broker/BrokerState.h"

#include <algorithm>
#include <utility>

namespace broker {

void BrokerState::PlaceAccount(const std::string& uuid) {
  if (uuid == accountInPlace) return;
  AccountState& inPlace = *this;
  auto waiting = otherAccounts.find(uuid);
  // Must come before the state in place is moved out: NewAccountState copies the gift's rewards
  // from it.
  AccountState next = waiting != otherAccounts.end() ? std::move(waiting->second) : NewAccountState();
  if (waiting != otherAccounts.end()) otherAccounts.erase(waiting);
  otherAccounts.insert_or_assign(accountInPlace, std::move(inPlace));
  inPlace = std::move(next);
  accountInPlace = uuid;
}

void BrokerState::WithAccount(const std::string& uuid, const std::function<void()>& f) {
  // A copy, because PlaceAccount overwrites accountInPlace.
  const std::string before = accountInPlace;
  PlaceAccount(uuid);
  f();
  PlaceAccount(before);
}

Json::Value BrokerState::KeepPushed(Json::Value notice) {
  notice["id"] = static_cast<Json::Int64>(nextMailId++);
  notice["createTime"] = static_cast<Json::Int64>(market.NowMs());
  pushed.push_back(notice);
  const auto kept = static_cast<std::size_t>(std::max(0, options.pushesKept));
  // Drops the oldest: with 500 kept, the 501st notice removes the first. A limit of 0 or less
  // keeps none.
  if (pushed.size() > kept) pushed.erase(pushed.begin(), pushed.end() - static_cast<std::ptrdiff_t>(kept));
  return notice;
}

AccountState BrokerState::NewAccountState() {
  // With ids.book 0, accountBooks starts at 1, so the first new account numbers from 20000001, the
  // next from 30000001.
  AccountState a(market, options.balance, ++accountBooks * kIdsPerBook + 1);
  a.generalCredit = "0";
  a.creditVouchers.clear();
  a.alerts.clear();
  for (SignDay& day : a.signDays) day.status = 0;
  a.signToday = 0;
  a.signDay = a.taskDay = market.NowMs() / kMarketDayMs;
  a.tasks = NewcomerTasks();
  // The day's gift is the broker's offer to everyone; whether it was received is the account's.
  const AccountState& inPlace = *this;
  a.welfareGift.rewards = inPlace.welfareGift.rewards;
  return a;
}

}  // namespace broker
