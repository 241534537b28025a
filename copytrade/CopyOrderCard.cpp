/*
 * Turns one copy order's record into the texts, colours and button states of its card. Each Fill
 * function looks up named children under the given root and writes to those it finds, so the same
 * code serves different layouts. Text, Direction and Goods read the record; Dollar and AgeText
 * shape values for display. No state is kept between calls, so a card can be filled again whenever
 * its record changes, and FillAge can be run alone to bring the age up to date.
 */
#include "copytrade/CopyOrderCard.h"

#include <ctime>
#include <cwchar>
#include <vector>

#include "base/StrCoding.h"
#include "base/UserDataMgr.h"
#include "ctrls/UiText.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/Text.h"
#include "platform/win/Clock.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"
#include "trade/CPositionDataMgr.h"
#include "trade/OrderTexts.h"

namespace copy_card {

namespace {

void SetText(kit::SWindow& root, const char* name, const std::wstring& text) {
  if (kit::SWindow* w = root.FindChildByName(name)) w->SetWindowText(text);
}

// The result is a copy of its own, which lets AgeText hold three local times at once; plain
// localtime would hand out one shared buffer.
std::tm Local(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

bool SameDay(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

// The values are padded with zeros to five, and arguments the format does not use are ignored. A
// format may therefore take up to five, all of them int, and its result must fit 64 characters.
std::wstring Printf(const wchar_t* format, std::initializer_list<int> values) {
  std::vector<int> v(values);
  v.resize(5, 0);
  wchar_t buf[64];
  std::swprintf(buf, 64, format, v[0], v[1], v[2], v[3], v[4]);
  return buf;
}

}  // namespace

std::wstring Text(const JsonRecord& r, const char* member) { return kit::Utf8ToW(WideToUtf8(r.GetString(member))); }

int Direction(const JsonRecord& r) { return r.GetInt64("buyType") == 2 ? 2 : 1; }

IGoods* Goods(const JsonRecord& r) {
  const std::string code = WideToUtf8(r.GetString("productName"));
  return code.empty() ? nullptr : CGoodsManagerNew::GetInstance().FindGoodsA(code);
}

// "-12.5" becomes "-$12.5" and "3" becomes "$3".
std::wstring Dollar(const std::wstring& amount) {
  if (amount.empty()) return amount;
  if (amount[0] == L'-' || amount[0] == L'+') return amount.substr(0, 1) + L"$" + amount.substr(1);
  return L"$" + amount;
}

// The order of the tests decides the wording. An order opened at 23:40 and seen at 00:10 is 30
// minutes old and gets the minutes text, although the day has changed; seen at 01:00 it is one
// hour old but not of today, so it falls through to yesterday's text. A creation time ahead of the
// clock gives zero or fewer minutes and counts as just opened.
std::wstring AgeText(int64_t created, int64_t now) {
  const int64_t minutes = (now - created) / 60;
  const int64_t hours = (now - created) / 3600;
  const std::tm c = Local(created), n = Local(now), y = Local(now - 86400);
  if (minutes <= 0) return ui_text::Tr(L"9_43");
  if (hours <= 0) return ui_text::Format(L"9_41", {std::to_wstring(minutes)});
  if (SameDay(c, n)) return ui_text::Format(L"9_42", {std::to_wstring(hours)});
  if (SameDay(c, y)) return ui_text::Tr(L"9_44") + Printf(L" %02d:%02d", {c.tm_hour, c.tm_min});
  // The day comes before the month. tm_mon counts from 0 and tm_year from 1900, hence the
  // additions.
  if (c.tm_year == n.tm_year) return Printf(L"%02d-%02d %02d:%02d", {c.tm_mday, c.tm_mon + 1, c.tm_hour, c.tm_min});
  return Printf(L"%02d-%02d-%04d %02d:%02d", {c.tm_mday, c.tm_mon + 1, c.tm_year + 1900, c.tm_hour, c.tm_min});
}

void FillTrader(kit::SWindow& root, const JsonRecord& r) {
  SetText(root, "lb_week_profit", Text(r, "weekProfit") + L"%");
  SetText(root, "lb_name", Text(r, "nickName"));
  if (kit::SWindow* avatar = root.FindChildByName("img_avatar"))
    avatar->SetAttribute("url", WideToUtf8(r.GetString("avatarPic")));
}

void FillOrder(kit::SWindow& root, const JsonRecord& r) {
  // A profit of "-12.5" with a net figure of "-3" reads "-$12.5(-3%)".
  SetText(root, "lb_cur_prof", Dollar(Text(r, "orderProfitNoFee")) + L"(" + Text(r, "orderNetProfit") + L"%)");
  SetText(root, "lb_open_price", Text(r, "price"));
  SetText(root, "lb_cur_price", Text(r, "currentPrice"));
  // A buy is up, a sell down, in the colours and marks the trader chose for them.
  const bool buy = Direction(r) == 1;
  if (kit::SWindow* dir = root.FindChildByName("lb_dir")) {
    dir->SetWindowText(ui_text::Tr(buy ? L"3_4" : L"3_5"));
    dir->SetAttribute("colorText", buy ? "@color/x_color_up" : "@color/x_color_down");
  }
  if (kit::SWindow* mark = root.FindChildByName("img_buy_sell")) {
    // The skin names do not tell the direction: a buy takes "skin_sell_rise" under reversed
    // colours and "skin_icon_sell_g" otherwise.
    const bool reversed = order_text::ColoursReversed();
    mark->SetAttribute("skin", reversed ? (buy ? "skin_sell_rise" : "skin_sell_fall")
                                        : (buy ? "skin_icon_sell_g" : "skin_icon_sell_r"));
  }
  FillAge(root, r);
  if (kit::SWindow* tips = root.FindChildByName("btn_tips")) {
    auto amount = [&](const char* member) {
      const std::wstring v = Text(r, member);
      // A missing amount shows as "-", so the tooltip keeps its three lines.
      return v.empty() ? std::wstring(L"-") : Dollar(v);
    };
    tips->SetToolTipText(ui_text::Tr(L"3_80") + L": " + amount("realTimeProfitLoss") + L"\r\n" + ui_text::Tr(L"3_49") +
                         L": " + amount("fee") + L"\r\n" + ui_text::Tr(L"3_48") + L": " + amount("deferredFee"));
  }
}

void FillAge(kit::SWindow& root, const JsonRecord& r) {
  // Both times are in milliseconds and AgeText wants seconds: 90000 ms apart is 90 s, shown as one
  // minute.
  SetText(root, "lb_time", AgeText(static_cast<int64_t>(r.GetUInt64("createTime") / 1000), win::WallClockMs() / 1000));
}

int FillMyPositions(kit::SWindow& root, const JsonRecord& r) {
  std::vector<PositionPtr> copied;
  CPositionDataMgr::Instance().GetPositionsByCopyId(WideToUtf8(r.GetString("productName")), r.GetInt64("orderId"),
                                                    copied);
  const int count = static_cast<int>(copied.size());
  if (kit::SWindow* mine = root.FindChildByName("lb_myPositon")) {
    mine->SetVisible(count > 0, true);
    // The text is written only when there is something to count; a hidden label keeps its old one.
    if (count > 0) mine->SetWindowText(ui_text::Format(L"9_22", {std::to_wstring(count)}));
  }
  return count;
}

void FillCopyButton(kit::SWindow& root, const JsonRecord& r, IGoods* goods) {
  kit::SWindow* copy = root.FindChildByName("btn_copy");
  if (!copy || !goods) return;
  const bool closed = goods->IsTradingClosed();
  const std::string trader = WideToUtf8(r.GetString("uuid"));
  // An empty uuid never counts as the trader's own, or a record without one would match an account
  // without one.
  const bool own = !trader.empty() && trader == CUserDataMgr::GetInstance().GetAccount().uuid;
  copy->EnableWindow(!closed && !own, true);
  // A closed instrument takes precedence: the trader's own order then shows the instrument's
  // status as its tooltip.
  copy->SetToolTipText(closed ? kit::Utf8ToW(goods->GetStatusText()) : own ? ui_text::Tr(L"9_35") : std::wstring());
  // The trader's own order is no order to copy: its button says whose it is, not "Copy".
  copy->SetWindowText(std::wstring_view(own ? L"copy_own_order" : L"copy_copy"));
}

}  // namespace copy_card
