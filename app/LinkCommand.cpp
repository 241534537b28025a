#include "app/LinkCommand.h"

#include "base/LinkParser.h"
#include "platform/kit/Text.h"

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t n = std::char_traits<char>::length(prefix);
  return text.size() >= n && kit::EqualsNoCase(std::string_view(text).substr(0, n), prefix);
}

bool IsWebAddress(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

LinkAction ResolveLink(const AppCommandParam& param) {
  LinkAction action;
  const std::string trimmed = kit::Trim(param.link);
  if (trimmed.empty()) return action;
  if (trimmed.rfind("http", 0) == 0) {
    action.command = LinkCommand::WebPage;
    action.url = trimmed;
    action.title = param.title.empty() ? "Dravik Speed" : param.title;
    return action;
  }
  if (StartsWithNoCase(trimmed, "webView")) {
    action.command = LinkCommand::WebPage;
    action.url = trimmed.size() > 8 ? trimmed.substr(8) : std::string();
    action.title = param.title.empty() ? "Dravik Speed" : param.title;
    if (action.url.empty()) action.command = LinkCommand::None;
    return action;
  }
  // Commands read the link as sent: a leading blank is no command.
  UrlParser parser(param.link.c_str());
  if (parser.Segments().empty()) return action;
  const std::string word = parser.Segments().front();
  for (const auto& [k, v] : parser.Params()) action.query[k] = v;
  struct Row {
    const char* word;
    LinkCommand command;
    bool whole;
  };
  static const Row kRows[] = {
      {"showDialog", LinkCommand::ShowDialog, false},
      {"copyOrder", LinkCommand::CopyOrder, false},
      {"welfareCenter", LinkCommand::WelfareCenter, false},
      {"binAccount", LinkCommand::BindAccount, false},
      {"updateNick", LinkCommand::UpdateNick, false},
      {"copy", LinkCommand::CopyPage, false},
      {"optionTrade", LinkCommand::OptionTrade, false},
      {"trade", LinkCommand::TradePage, true},
      {"tradeStatement", LinkCommand::TradeStatement, false},
      {"setReminder", LinkCommand::SetReminder, false},
      {"trade_hold", LinkCommand::TradeHold, false},
      {"trade", LinkCommand::TradeOrder, false},
      {"neworder", LinkCommand::NewOrder, false},
      {"customerService", LinkCommand::CustomerService, false},
      {"sign", LinkCommand::Sign, false},
      {"mission", LinkCommand::Mission, false},
      {"cashin", LinkCommand::CashIn, false},
      {"mywallet", LinkCommand::MyWallet, false},
  };
  for (const Row& row : kRows) {
    bool match = row.whole ? word == row.word : StartsWithNoCase(word, row.word);
    if (!match) continue;
    action.command = row.command;
    if (row.command == LinkCommand::WelfareCenter) {
      // Only a web address may follow "url=": the link comes from a page.
      std::string rest = param.link.size() > word.size() ? param.link.substr(word.size()) : std::string();
      size_t at = rest.find("url=");
      if (at != std::string::npos) {
        std::string url = rest.substr(at + 4);
        if (IsWebAddress(url)) action.url = url;
      }
    }
    return action;
  }
  return action;
}

int MissionTab(const std::string& taskType) {
  for (int tab = 0; tab <= 4; ++tab)
    if (!taskType.empty() && taskType.back() == static_cast<char>('0' + tab)) return tab;
  return -1;
}

std::string DepositPageUrl(const std::string& base, int source, const std::string& packageId) {
  static const char* const kSources[] = {"pc_tab",      "pc_account",    "pc_push_49", "pc_push_69", "pc_quickmode",
                                         "pc_popup_trade", "pc_task",    "pc_coupon",  "pc_vip",     "pc_sign",
                                         "pc_wallet",   "pc_protected",  "pc_loss"};
  if (source < 0 || source > 12) source = 0;
  std::string url = base + kSources[source];
  if (!packageId.empty()) url += "&packageId=" + UrlEncode(packageId);
  return url;
}
