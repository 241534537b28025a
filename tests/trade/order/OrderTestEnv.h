// What the order window tests share: the stand-in behind a relay that counts every order, the
// process-wide API client and settings store signed in to it, the catalogue and the trading
// reference data as the shell loads them after sign-in, the instruments' prices from the
// stand-in's market, the default theme in English, and a main window that drains the client,
// answers the order confirmation and records what the order windows post to it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/ReplyModels.h"
#include "base/UserDataMgr.h"
#include "copytrade/XCopyReasonDlg.h"
#include "ctrls/CtrlsRegistry.h"
#include "ctrls/XMsgBox.h"
#include "net/XHttpClient.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/TestDriver.h"
#include "platform/win/Clock.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "quote/GoodsModels.h"
#include "quote/IGoods.h"
#include "tests/net/api_fixture.h"
#include "tests/support/StandIn.h"
#include "tests/support/StandInQuotes.h"
#include "tests/support/WaitLimit.h"
#include "tools/broker/Broker.h"
#include "trade/COrderSender.h"
#include "trade/CTradeCalculator.h"
#include "trade/CTradeCatalogMgr.h"
#include "trade/OrderForm.h"
#include "trade/OrderReference.h"
#include "web/WebControls.h"

namespace ordertest {

using namespace std::chrono_literals;

inline constexpr char kCreate[] = "/api/trade/positions/create/V2";
inline constexpr char kEntrust[] = "/api/trade/entrust/create";

class OrderEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(teststandin::Start(broker_, 17));
    relay_ = std::make_unique<apitest::Relay>(broker_->BaseUrl());

    folder_ = teststandin::FreshFolder("order");
    Store().InitAt(folder_.string());

    driver_ = std::make_unique<kit::TestDriver>(std::string(DRAVIK_SOURCE_DIR) + "/theme/default");
    kit::SApplication::Get().SetLanguage("en");
    RegisterCtrls();
    RegisterWebControls();

    main_ = win::CreateWindowEx(0, "", "main", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                                [this](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                  if (msg == WM_HTTP_RESPONSE) {
                                    XHttpClient::GetInstance().Process();
                                    return 0;
                                  }
                                  if (msg == WM_SHOW_ORDER_NOTICE) {
                                    std::unique_ptr<Json::Value> summary(reinterpret_cast<Json::Value*>(w));
                                    summaries_.push_back(*summary);
                                    return confirm_ ? confirm_(*summary) : 1;
                                  }
                                  if (msg == WM_OPEN_LINK) {
                                    std::unique_ptr<AppCommandParam> param(reinterpret_cast<AppCommandParam*>(w));
                                    links_.push_back(param->link);
                                  }
                                  // A modal window over the main window disables it: the test may answer it;
                                  // a message box it does not answer is answered with OK.
                                  if (msg == win::WM_ENABLE && w == 0)
                                    driver_->RunLater(onModal_ ? onModal_ : [this] { AnswerShownBox(); });
                                  if (msg >= 1024 && msg < 0xC000) posted_.emplace_back(msg, w);
                                  return win::DefWindowProc(h, msg, w, l);
                                });
    AppServices::SetMainHwnd(main_);
    CopyReasonDialog() = &XCopyReasonDlg::Run;  // as the shell installs it
    XHttpClient& client = XHttpClient::GetInstance();
    client.Init(relay_->Url(), 10000, 4);
    client.SetTimeoutDivisorForTesting(1);
    SignIn();
    LoadReference();
    UpdatePrices();
  }

  void TearDown() override {
    COrderSender::ForgetOrders();  // claims of this broker's ids mean nothing to the next test's
    CopyReasonDialog() = nullptr;
    XHttpClient::GetInstance().Uninit();
    XHttpClient::GetInstance().SetLogin(false);
    AppServices::SetMainHwnd(nullptr);
    if (main_) win::DestroyWindow(main_);
    driver_.reset();
    win::UseManualClock(false);
    broker_->Stop();
    relay_.reset();
    Store().SaveAccount(AccountInfoModel(), false);
    teststandin::RemoveFolder(folder_);
  }

  static CUserDataMgr& Store() { return CUserDataMgr::GetInstance(); }

  void SignIn() {
    teststandin::SignInBlocking();
    if (HasFatalFailure()) return;
    TradeAccount funds;
    funds.freeMargin = "10000.00";
    Store().SetAccountBalance(funds);
  }

  // The catalogue, the products and the trade symbols, as the shell loads them after sign-in.
  void LoadReference() {
    teststandin::LoadCatalogBlocking();
    XHttpClient& client = XHttpClient::GetInstance();

    for (const Json::Value& p : client.PostToServer("/api/trade/product/list", Json::Value(Json::objectValue), 0).GetData()) {
      TradeProduct product;
      ASSERT_TRUE(ReadModel(p, &product));
      CTradeCalculator::Instance().SetProduct(product.code, product);
    }
    std::vector<TradeSymbol> tradeSymbols;
    ASSERT_TRUE(ReadTradeSymbols(
        client.PostToServer("/api/quotation/trade/symbols", Json::Value(Json::objectValue), 0).GetText(), &tradeSymbols));
    CTradeCatalogMgr::Instance().SetTradeSymbols(tradeSymbols);
  }

  // The stand-in's current prices into the catalogue, as the quote channel would bring them.
  void UpdatePrices() { teststandin::CopyPrices(*broker_); }

  broker::Quote QuoteOf(const std::string& code) {
    broker::Quote q;
    broker_->WithState([&](broker::Market& m, broker::Book&) { q = *m.GetQuote(code); });
    return q;
  }

  std::vector<broker::Position> Positions() {
    std::vector<broker::Position> list;
    broker_->WithState([&](broker::Market&, broker::Book& book) { list = book.Positions(); });
    return list;
  }
  std::vector<broker::PendingOrder> PendingOrders() {
    std::vector<broker::PendingOrder> list;
    broker_->WithState([&](broker::Market&, broker::Book& book) { list = book.Orders(); });
    return list;
  }

  // Pumps (the client drains on 11012) until done() or a real-time limit; while `advance` holds,
  // the driven clock moves on, so the checks of a lost reply run.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = dravik_test::WaitLimit()) {
    return teststandin::PumpUntil([] { win::PumpPendingMessages(); win::AdvanceTime(10ms); }, done, limit);
  }

  // A message box as the trader saw it: its caption, its text and the window it stands over.
  struct ShownBox {
    std::wstring caption, content;
    win::HWND owner = nullptr;
  };
  // Answers the next message box with OK once it shows (inside its own loop), and keeps what it
  // said in boxes_.
  // Message boxes over the main window are answered that way unasked; one on its own needs this.
  void AnswerNextBox() {
    const int turn = ++boxTurn_;
    const size_t seen = boxes_.size();
    // Only the queued task holds the poll: one never run again (the test ended first) goes with
    // the queue instead of keeping itself alive.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [this, self = std::weak_ptr<std::function<void()>>(poll), turn, seen] {
      if (turn != boxTurn_ || AnswerShownBox() || boxes_.size() > seen) return;  // stopped, taken over or answered
      if (auto next = self.lock()) driver_->RunWhenIdle([next] { (*next)(); });
    };
    driver_->RunWhenIdle([poll] { (*poll)(); });
  }
  // Answers a message box that shows and has not been answered yet; false when there is none.
  bool AnswerShownBox() {
    for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
      if (auto* box = dynamic_cast<XMsgBox*>(h);
          box && box->GetHwnd() && win::IsWindowVisible(box->GetHwnd()) && answered_.insert(box->GetHwnd()).second) {
        auto text = [box](const char* name) {
          kit::SWindow* w = box->FindChildByName(name);
          return w ? w->GetWindowText() : std::wstring();
        };
        boxes_.push_back({text("msgCaption"), text("msgContent"), win::GetParent(box->GetHwnd())});
        driver_->Click(ShownButton(box->GetRoot(), 1));
        return true;
      }
    return false;
  }
  void StopAnsweringBoxes() { ++boxTurn_; }
  // The shown button of that id (a message box keeps one page of buttons per button set).
  static kit::SWindow* ShownButton(kit::SWindow* root, int id) {
    if (!root) return nullptr;
    if (root->GetID() == id && root->IsVisible(true)) return root;
    for (int i = 0; i < root->GetChildrenCount(); ++i)
      if (kit::SWindow* w = ShownButton(root->GetChild(i), id)) return w;
    return nullptr;
  }

  bool Posted(win::UINT msg) const {
    for (const auto& [m, w] : posted_)
      if (m == msg) return true;
    return false;
  }

  std::unique_ptr<broker::Broker> broker_;
  std::unique_ptr<apitest::Relay> relay_;
  std::filesystem::path folder_;
  std::unique_ptr<kit::TestDriver> driver_;
  win::HWND main_ = nullptr;
  std::vector<std::pair<win::UINT, win::WPARAM>> posted_;
  std::vector<Json::Value> summaries_;
  std::vector<std::string> links_;
  std::vector<ShownBox> boxes_;
  std::set<win::HWND> answered_;
  int boxTurn_ = 0;
  std::function<int(const Json::Value&)> confirm_;
  std::function<void()> onModal_;  // runs inside the modal loop of a window over the main window
};

}  // namespace ordertest
