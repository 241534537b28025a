// Shared set-up of the holdings windows' tests: the broker stand-in on loopback with a signed-in
// API client, a main window that drains the client's replies and records what the windows post
// to it and broadcast, the kit with the default theme, the catalogue's instruments of the
// stand-in and the trading reference data read from it, and answers for the message boxes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/AppServices.h"
#include "base/UserDataMgr.h"
#include "net/XHttpClient.h"
#include "platform/kit/TestDriver.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "tests/quote/QuoteWindowEnv.h"
#include "tests/support/StandIn.h"
#include "tools/broker/Broker.h"
#include "base/JsonUtil.h"
#include "tests/support/WaitLimit.h"
#include "trade/CEntrustDataMgr.h"
#include "trade/CPositionDataMgr.h"
#include "trade/CTradeCatalogMgr.h"
#include "trade/HoldingsUi.h"

namespace holdingstest {

class HoldingsEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    quotetest::FreshKit();
    ASSERT_TRUE(teststandin::Start(broker_, 7));
    folder_ = teststandin::FreshFolder("holdings");
    CUserDataMgr::GetInstance().InitAt(folder_.string());

    main_ = win::CreateWindowEx(0, "", "main", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                                [this](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                  if (msg == WM_HTTP_RESPONSE) {
                                    if (!holdReplies_) XHttpClient::GetInstance().Process();
                                    return 0;
                                  }
                                  if (msg >= 1024 && msg < 0xC000) posted_.emplace_back(msg, w);
                                  if (msg == 3120) closeIds_.push_back(*reinterpret_cast<int64_t*>(w)),
                                                   delete reinterpret_cast<int64_t*>(w);
                                  return win::DefWindowProc(h, msg, w, l);
                                });
    AppServices::SetMainHwnd(main_);
    AppServices::SetBroadcaster([this](win::UINT msg, win::WPARAM w, win::LPARAM) { broadcast_.emplace_back(msg, w); });
    HoldingsShell::Get().messageBox = [this](const std::wstring&, const std::wstring& title, const std::wstring&,
                                             const std::string&, int) {
      boxes_.push_back(title);
      return boxAnswer_;
    };
    HoldingsShell::Get().toast = [this](const std::wstring& id) { toasts_.push_back(id); };
    HoldingsShell::Get().tips = [this](const std::string&, const std::wstring& title) { tips_.push_back(title); };

    XHttpClient::GetInstance().Init(broker_->BaseUrl(), 10000, 4);
    SignIn();
    LoadReferenceData();
  }

  void TearDown() override {
    XHttpClient::GetInstance().Uninit();
    XHttpClient::GetInstance().SetLogin(false);
    HoldingsShell::Get() = HoldingsShell();
    AppServices::SetBroadcaster(nullptr);
    AppServices::SetMainHwnd(nullptr);
    if (main_) win::DestroyWindow(main_);
    broker_->Stop();
    CUserDataMgr::GetInstance().SaveAccount(AccountInfoModel(), false);
    teststandin::RemoveFolder(folder_);
  }

  // Pumps the test thread's messages until done() or the shared wait limit; replies come from the client's
  // workers, so the loop waits for them a millisecond at a time.
  bool PumpUntil(const std::function<bool()>& done) {
    return teststandin::PumpUntil(win::PumpPendingMessages, done, dravik_test::WaitLimit());
  }
  // Waits until a reply is queued for the main window, without handing it over.
  bool WaitForQueuedReply() {
    return PumpUntilQueued([&] {
      win::MSG m;
      return win::PeekMessage(&m, main_, WM_HTTP_RESPONSE, WM_HTTP_RESPONSE, 0) != 0;
    });
  }

  void SignIn() {
    teststandin::SignIn(XHttpClient::GetInstance(), CUserDataMgr::GetInstance(), flag_,
                        [this](const std::function<bool()>& done) { return PumpUntil(done); });
  }

  // The stand-in's instruments in the catalogue and its trade symbols in the reference data.
  void LoadReferenceData() {
    int id = 100001;
    broker_->WithState([&](broker::Market& market, broker::Book&) {
      for (const broker::Instrument& in : market.Instruments()) {
        const broker::Quote& q = *market.GetQuote(in.code);
        quotetest::AddGoods(CGoodsManagerNew::GetInstance(),
                            {id++, in.name.c_str(), in.code.c_str(), in.webName.c_str(),
                             broker::Market::Format(q.bid, in.digits).c_str(),
                             broker::Market::Format(q.ask, in.digits).c_str(),
                             broker::Market::Format(q.lastClose, in.digits).c_str()});
      }
    });
    bool done = false;
    XHttpClient::GetInstance().GetTradeSymbols(flag_, [&](const XResponse& r) {
      done = true;
      std::vector<TradeSymbol> symbols;
      ASSERT_TRUE(ReadTradeSymbols(r.GetText(), &symbols));
      CTradeCatalogMgr::Instance().SetTradeSymbols(symbols);
    });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
  }

  // A position of the volume option of `code` opened (and closed, with close) in the stand-in.
  int64_t OpenPosition(const std::string& code, int type, bool close = false, int stopLoss = 0, int stopProfit = 0) {
    int64_t id = 0;
    broker_->WithState([&](broker::Market&, broker::Book& book) {
      for (const broker::Spec& spec : book.Specs()) {
        if (spec.code != code) continue;
        broker::TradeResult r = book.Open(spec.id, type, 1, stopLoss, stopProfit, 0);
        EXPECT_TRUE(r.ok) << r.errorInfo;
        id = r.id;
        if (close) book.Close(id);
        break;
      }
    });
    return id;
  }

  // What the main window does on 3035 and 3034: the two hold lists into the stores.
  void ReloadHoldings() {
    int done = 0;
    XHttpClient::GetInstance().GetPositionHoldList(flag_, [&](const XResponse& r) {
      ++done;
      PositionHoldList list;
      ASSERT_TRUE(r.IsSuccess() && ReadModel(r.GetText(), &list)) << r.GetErrorInfo();
      CPositionDataMgr::Instance().Update(list.holdList);
    });
    XHttpClient::GetInstance().GetEntrustHoldList(flag_, [&](const XResponse& r) {
      ++done;
      ASSERT_TRUE(r.IsSuccess()) << r.GetErrorInfo();
      std::vector<EntrustHoldModel> orders;
      for (const Json::Value& item : ParseJson(r.GetText())) {
        EntrustHoldModel o;
        ASSERT_TRUE(ReadModel(item, &o));
        orders.push_back(o);
      }
      CEntrustDataMgr::Instance().Update(orders);
    });
    ASSERT_TRUE(PumpUntil([&] { return done == 2; }));
  }

  std::unique_ptr<broker::Broker> broker_;
  std::filesystem::path folder_;
  win::HWND main_ = nullptr;
  bool holdReplies_ = false;
  std::vector<std::pair<win::UINT, win::WPARAM>> posted_;
  std::vector<std::pair<win::UINT, win::WPARAM>> broadcast_;
  std::vector<int64_t> closeIds_;
  std::vector<std::wstring> boxes_, toasts_, tips_;
  int boxAnswer_ = 1;
  nbase::WeakFlagPtr flag_ = std::make_shared<nbase::WeakFlag>();

 private:
  bool PumpUntilQueued(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
};

}  // namespace holdingstest
