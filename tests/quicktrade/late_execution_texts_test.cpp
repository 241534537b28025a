// How a late execution is worded after its order was told not carried out, on both order roads,
// in the languages the layout tests cover: one whose holding is certainly the order's own is told
// as carried out, without a "may"; one whose holdings may as well be alike orders' names when those
// orders were sent, as an order in doubt among them is told.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/AppServices.h"
#include "base/TimeUtil.h"
#include "ctrls/CtrlsRegistry.h"
#include "ctrls/XTipsWnd.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/Text.h"
#include "platform/win/Window.h"
#include "quicktrade/XQuickTradeDlg.h"
#include "trade/COrderSender.h"
#include "trade/OrderForm.h"

namespace late_texts {
namespace {

enum class Road { kMarket, kPending, kQuick };

// What only an uncertain telling says, and the title a certain one has, in each language.
struct Words {
  const char* lang;
  const wchar_t* perhaps;
  const wchar_t* certainTitle;
};
const Words kWords[] = {
    {"en-US", L"may", L"Order carried out late"},
    {"de-DE", L"möglicherweise", L"Order verspätet ausgeführt"},
    {"es-ES", L"puede", L"La orden se ejecutó con retraso"},
};

constexpr int64_t kAlikeSentAt = 1765400000000;

class LateExecutionTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCtrls();
    driver_ = std::make_unique<kit::TestDriver>(std::string(DRAVIK_SOURCE_DIR) + "/theme/default");
    main_ = win::CreateWindowEx(0, "TestMain", "", win::WS_POPUP, 200, 100, 1000, 700, nullptr,
                                [](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
                                  return win::DefWindowProc(h, m, w, l);
                                });
    AppServices::SetMainHwnd(main_);
  }
  void TearDown() override {
    CloseTips();
    AppServices::SetMainHwnd(nullptr);
    win::DestroyWindow(main_);
    driver_.reset();
  }
  static void CloseTips() {
    while (XTipsWnd* old = XTipsWnd::Current()) old->DestroyWindow();
  }

  // The title and the text of the tips window the late outcome opens (none open before it).
  static std::pair<std::wstring, std::wstring> Told(Road road, const OrderResult& r) {
    CloseTips();
    if (road == Road::kQuick) {
      TellLateQuickOrderEnd(r, "BTCUSD 60s");
    } else {
      OrderTicket ticket;
      ticket.market = road == Road::kMarket;
      ticket.code = "EURUSD";
      TellOrderEnd(r, ticket, L"EUR/USD", true);
    }
    XTipsWnd* tips = XTipsWnd::Current();
    if (!tips) return {};
    return {tips->FindChildByName("msgTitle")->GetWindowText(), tips->FindChildByName("msgContent")->GetWindowText()};
  }

  std::unique_ptr<kit::TestDriver> driver_;
  win::HWND main_ = nullptr;
};

TEST_F(LateExecutionTexts, ACertainLateExecutionIsToldAsCertainAndAnUncertainOneNamesTheAlikeOrders) {
  OrderResult certain;  // its position appeared, and no other order could have opened it
  certain.end = OrderEnd::kCarriedOutLate;
  certain.orderId = 1001;
  certain.mayBeIds = {1001};
  OrderResult perhaps;  // its position, or an alike order's
  perhaps.end = OrderEnd::kCarriedOutLate;
  perhaps.mayBeIds = {1001, 1002};
  perhaps.alikeSentAt = {kAlikeSentAt};
  const std::wstring alikeTime = kit::Utf8ToW(FormatTimeOfDay(kAlikeSentAt));
  const struct {
    const char* name;
    Road road;
  } roads[] = {{"market order", Road::kMarket}, {"pending order", Road::kPending}, {"quick order", Road::kQuick}};
  for (const Words& words : kWords) {
    ASSERT_TRUE(kit::SApplication::Get().SetLanguage(words.lang));
    for (const auto& road : roads) {
      SCOPED_TRACE(std::string(words.lang) + ", " + road.name);
      const auto [certainTitle, certainText] = Told(road.road, certain);
      ASSERT_FALSE(certainText.empty()) << "no tips window";
      EXPECT_EQ(certainTitle, words.certainTitle);
      EXPECT_NE(certainText.find(L"1001"), std::wstring::npos) << kit::WToUtf8(certainText);
      EXPECT_EQ(certainText.find(words.perhaps), std::wstring::npos)
          << "a certain execution told as perhaps: " << kit::WToUtf8(certainText);

      const auto [perhapsTitle, perhapsText] = Told(road.road, perhaps);
      ASSERT_FALSE(perhapsText.empty()) << "no tips window";
      EXPECT_NE(perhapsTitle, words.certainTitle);
      EXPECT_TRUE(perhapsTitle.find(words.perhaps) != std::wstring::npos ||
                  perhapsText.find(words.perhaps) != std::wstring::npos)
          << "an execution that may be an alike order's told as certain: " << kit::WToUtf8(perhapsText);
      EXPECT_NE(perhapsText.find(L"1001, 1002"), std::wstring::npos) << kit::WToUtf8(perhapsText);
      EXPECT_NE(perhapsText.find(alikeTime), std::wstring::npos)
          << "the alike orders that may own the positions are not named: " << kit::WToUtf8(perhapsText);
    }
  }
}

// A storm of lost replies re-tells many orders within seconds, on both order roads: their words
// come into one notice, a later word of an order in the place of its earlier one.
TEST_F(LateExecutionTexts, LateWordsOfManyOrdersComeIntoOneNotice) {
  ASSERT_TRUE(kit::SApplication::Get().SetLanguage("en-US"));
  const auto openTips = [] {
    int n = 0;
    for (win::HWND h : win::GetTopLevelWindows())
      if (dynamic_cast<XTipsWnd*>(kit::SHostWnd::FromHwnd(h)) && win::IsWindowVisible(h)) ++n;
    return n;
  };
  OrderTicket ticket;
  ticket.code = "EURUSD";
  OrderResult r;
  r.end = OrderEnd::kInDoubt;
  r.mayBeIds = {1001, 1002};
  r.alikeSentAt = {kAlikeSentAt};
  CloseTips();
  for (uint64_t order = 1; order <= 6; ++order) {
    r.order = order;
    if (order % 2) {
      TellLateQuickOrderEnd(r, "BTCUSD 60s");
    } else {
      ticket.market = order % 4 == 0;
      TellLateOrderEnd(r, ticket, L"EUR/USD");
    }
  }
  EXPECT_EQ(openTips(), 1) << "each order's word opened a window of its own";
  XTipsWnd* notice = XTipsWnd::Current();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->OrderWordCount(), 6u);

  OrderResult carried;  // what became of the second order after all
  carried.end = OrderEnd::kCarriedOutLate;
  carried.orderId = 1001;
  carried.mayBeIds = {1001};
  carried.order = 2;
  ticket.market = true;
  TellLateOrderEnd(carried, ticket, L"EUR/USD");
  EXPECT_EQ(openTips(), 1);
  EXPECT_EQ(notice->OrderWordCount(), 6u) << "a later word of an order is one more order";
  const std::wstring body = notice->FindChildByName("msgContent")->GetWindowText();
  EXPECT_EQ(body.rfind(L"Order carried out late", 0), 0u) << "the latest word is not the first: " << kit::WToUtf8(body);
}

}  // namespace
}  // namespace late_texts
