// The page-open command: what a link handed to the main window (WM_OPEN_LINK) asks for. A web
// address opens in the web dialog; any other link is an in-app command word with a query
// ("neworder?code=EURUSD"), matched against the command table in a fixed order.
// Stateless; any thread.
#pragma once

#include <map>
#include <string>

#include "base/AppMessages.h"

enum class LinkCommand {
  None,
  WebPage,          // url, title
  ShowDialog,       // the questionnaire's end: deposit box with the amount
  CopyOrder,
  WelfareCenter,    // url: the welfare page to open, when the link names a web address
  BindAccount,
  UpdateNick,
  CopyPage,
  OptionTrade,
  TradePage,
  TradeStatement,
  SetReminder,
  TradeHold,
  TradeOrder,
  NewOrder,
  CustomerService,
  Sign,
  Mission,
  CashIn,
  MyWallet,
};

struct LinkAction {
  LinkCommand command = LinkCommand::None;
  std::string url;
  std::string title;
  std::map<std::string, std::string> query;
};

LinkAction ResolveLink(const AppCommandParam& param);

// The task-centre tab a "mission" link asks for (0..4), or -1 to keep the current one.
int MissionTab(const std::string& taskType);

// The deposit page of a recharge source (0..12, others as 0) and an optional package id;
// the package id is encoded, so a page cannot add parameters of its own.
std::string DepositPageUrl(const std::string& base, int source, const std::string& packageId);
