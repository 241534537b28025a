// What the quick-trade tests share over the stand-in's window fixture (the stand-in behind a relay
// that records every request and can hold one path's requests, the settings folder, the main
// window, the shell's broadcasts, the API client): the client signed in and the quote channel
// connected, the stand-in's instruments in the catalogue, a main window that drains the client's
// replies, keeps the quick positions as the program's main window does (3163: reload, reprice,
// broadcast 3157 and, when some closed, 3161), answers the order confirmation (3208) and records
// what else it is sent, and the quick-trade page itself with its position list and history made
// by the native-window host as in the program.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/JsonUtil.h"
#include "base/ReplyModels.h"
#include "base/UserDataMgr.h"
#include "chart/ChartApi.h"
#include "chart/ChartColors.h"
#include "chartwnd/ChartWndApi.h"
#include "ctrls/XNativeHost.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/TestDriver.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SMCListView.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quicktrade/CQuickOrderSender.h"
#include "quicktrade/QuickTradeShell.h"
#include "quicktrade/XQuickTradeHistory.h"
#include "quicktrade/XQuickTradePosition.h"
#include "quicktrade/XQuickTradeWnd.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "quote/GoodsModels.h"
#include "quote/QuotePump.h"
#include "tests/chartwnd/ChartTheme.h"
#include "tests/net/api_fixture.h"
#include "tests/quote/QuoteWindowEnv.h"
#include "tests/support/StandIn.h"
#include "tests/support/StandInQuotes.h"
#include "tests/support/StandInWindowEnv.h"
#include "tests/support/WaitLimit.h"
#include "tools/broker/Broker.h"
#include "tools/broker/BrokerState.h"
#include "trade/CQuickPositionDataMgr.h"
#include "trade/CTradeCatalogMgr.h"
#include "ctrls/PopupUi.h"
#include "web/WebControls.h"

namespace quicktest {

using chartwndtest::UseTheme;

class QuickTradeEnv : public teststandin::StandInWindowEnv {
 protected:
  QuickTradeEnv() : StandInWindowEnv(7, "quick", 1280, 800) {}

  void SetUp() override {
    StandInWindowEnv::SetUp();
    if (HasFatalFailure()) return;
    CQuickPositionDataMgr::Instance().Clear();
    CTradeCatalogMgr::Instance().SetQuickProducts({});

    pollWnd_ = win::CreateWindowEx(0, "", "polls", 0, 0, 0, 0, 0, win::HWND_MESSAGE,
                                   [this](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                     if (msg != win::WM_USER) return win::DefWindowProc(h, msg, w, l);
                                     for (auto poll : std::vector<std::shared_ptr<Poll>>(polls_)) {
                                       if (poll->done || poll->running) continue;
                                       poll->running = true;  // its answer may run a loop of its own
                                       poll->done = poll->look();
                                       poll->running = false;
                                     }
                                     std::erase_if(polls_, [](const auto& p) { return p->done; });
                                     SetLooking(!polls_.empty());
                                     return 0;
                                   });
    // A look every 2 ms while something waits for a window; asleep otherwise.
    looker_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(lookMutex_);
      while (!stopLooking_) {
        if (!looking_) {
          lookChanged_.wait(lock, [this] { return stopLooking_ || looking_; });
          continue;
        }
        if (lookChanged_.wait_for(lock, std::chrono::milliseconds(2), [this] { return stopLooking_; })) break;
        if (looking_) win::PostMessage(pollWnd_, win::WM_USER, 0, 0);
      }
    });
    AppServices::SetKLineAddress(relay_->Url());
    AppServices::SetDefaultApiAddress(relay_->Url());
    popup_ui::GetShell() = {[this](win::HWND h) { registered_.insert(h); }, [this](win::HWND h) { registered_.erase(h); }};
    auto host = std::make_shared<XNativeHost>([this](win::HWND h) { registered_.insert(h); },
                                              [this](win::HWND h) { registered_.erase(h); });
    host->RegisterClass("XQuickTradePosition", {[](kit::SRealWnd*) -> kit::SHostWnd* { return new XQuickTradePosition(); }, {}});
    host->RegisterClass("XQuickTradeHistory", {[](kit::SRealWnd*) -> kit::SHostWnd* { return new XQuickTradeHistory(); }, {}});
    kit::SApplication::Get().SetRealWndHandler(host);
    QuickTradeShell::Get().openWebDialog = [this](const std::wstring& caption, const std::string& url) {
      pages_.emplace_back(caption, url);
      return win::HWND(nullptr);
    };
    ASSERT_TRUE(chart::LoadIndicatorStore(std::string(DRAVIK_BINARY_DIR) + "/formulasys.dat"));
    SignIn();
    LoadCatalog();
    ConnectQuotes();
    // The one-time introductions and guides are tested on their own.
    for (const char* key : {"demo_acct_dlg", "quick_acct_click", "quick_hold_click", "quick_expand_click", "quick_sl_click"})
      CUserDataMgr::GetInstance().SetUserValue(key, "1");
  }

  void TearDown() override {
    // A wait of a case that stopped early answers boxes with the case's own, ended, locals: it
    // goes before the forgotten orders' boxes open.
    StopWaiting();
    CQuickOrderSender::ForgetOrders();  // claims of this stand-in's ids mean nothing to the next test's
    quick_.reset();
    win::PumpPendingMessages();
    XNetClient::GetInstance().Stop();
    QuickTradeShell::Get().openWebDialog = nullptr;
    popup_ui::GetShell() = {};
    kit::SApplication::Get().SetRealWndHandler(nullptr);
    StandInWindowEnv::TearDown();
  }

  void OpenKit() override {
    setenv("TZ", "UTC", 1);
    tzset();
    UseTheme(Theme());
    driver_ = std::make_unique<kit::TestDriver>();
  }
  void CloseKit() override {
    {
      std::lock_guard<std::mutex> lock(lookMutex_);
      stopLooking_ = true;
    }
    lookChanged_.notify_all();
    if (looker_.joinable()) looker_.join();
    if (pollWnd_) win::DestroyWindow(pollWnd_);
  }

  virtual std::string Theme() const { return "black"; }

  // ---- the main window -----------------------------------------------------------------------
  win::LRESULT MainProc(win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) override {
    switch (msg) {
      case WM_HTTP_RESPONSE:
        XHttpClient::GetInstance().Process();
        return 0;
      case WM_REFRESH_OPTION_HOLDINGS:
        ++holdingRefreshes_;
        RequestHoldings();
        return 0;
      case WM_SHOW_ORDER_NOTICE: {
        std::unique_ptr<Json::Value> notice(reinterpret_cast<Json::Value*>(w));
        notices_.emplace_back(notice ? *notice : Json::Value(), l);
        return confirmAnswer_;
      }
      case WM_OPEN_LINK: {
        std::unique_ptr<AppCommandParam> param(reinterpret_cast<AppCommandParam*>(w));
        if (param) links_.push_back(param->link);
        return 0;
      }
      default:
        if (msg >= 1024 && msg < 0xC000) posted_.emplace_back(msg, w);
        return win::DefWindowProc(h, msg, w, l);
    }
  }

  // The main window's quick-position upkeep: the hold list into the store, repriced, and the
  // broadcasts of a change and of closed positions.
  void RequestHoldings() {
    XHttpClient::GetInstance().PostAsync("/api/option/hold/list", Json::Value(), flag_, [this](const XResponse& r) {
      if (!r.IsSuccess()) return;
      std::vector<PositionHoldModelQuick> list;
      for (const Json::Value& v : ParseJson(r.GetText())) {
        PositionHoldModelQuick p;
        if (!ReadModel(v, &p)) return;
        list.push_back(p);
      }
      CQuickPositionDataMgr& store = CQuickPositionDataMgr::Instance();
      const std::set<int64_t> before = store.GetIds();
      store.Update(list);
      store.Reprice();
      const std::set<int64_t> after = store.GetIds();
      AppServices::BroadcastMessage(WM_RESUBSCRIBE_QUOTES, 0, 0);
      if (std::any_of(before.begin(), before.end(), [&](int64_t id) { return !after.count(id); }))
        AppServices::BroadcastMessage(WM_REFRESH_OPTION_NOTICES, 0, 0);
      ++holdingReplies_;
    }, false);
  }
  // Reloads the quick positions and waits until the store holds them.
  void ReloadHoldings() {
    const int before = holdingReplies_;
    RequestHoldings();
    ASSERT_TRUE(PumpUntil([&] { return holdingReplies_ > before; }));
  }

  // ---- waits ---------------------------------------------------------------------------------
  // Pumps the test thread's messages (and the quote channel, as the main window's timer does)
  // until done() or the shared wait limit; replies come over loopback, so the loop waits a millisecond at a
  // time for them.
  bool PumpUntil(const std::function<bool()>& done) {
    return teststandin::PumpUntil([this] { driver_->PumpUntilIdle(); PumpQuotes(); }, done, dravik_test::WaitLimit());
  }
  // Waits until the API client has nothing queued or under way and its replies are handled.
  bool Settle() {
    XHttpClient& http = XHttpClient::GetInstance();
    return PumpUntil([&] {
      win::MSG m;
      return http.QueuedTasksForTesting() == 0 && http.TransfersForTesting() == 0 && http.RequestsForTesting() == 0 &&
             !win::PeekMessage(&m, main_, WM_HTTP_RESPONSE, WM_HTTP_RESPONSE, 0);
    });
  }

  // A step of the program's clock, a second at most, whenever nothing but the relay's own delays
  // is under way, and never past the end of one before the relay has acted on it: only the relay
  // decides which reply is late or lost.
  void DriveQuietly() {
    const uint64_t now = win::ClockNowMs(), next = relay_->NextDeadline();
    win::MSG m;
    const bool quiet = relay_->Active() == 0 &&
                       XHttpClient::GetInstance().RequestsForTesting() == relay_->Delaying() &&
                       !win::PeekMessage(&m, main_, WM_HTTP_RESPONSE, WM_HTTP_RESPONSE, 0) &&
                       (next == 0 || next > now);
    if (quiet) driver_->Advance(std::chrono::milliseconds(next != 0 ? std::min<uint64_t>(1000, next - now) : 1000));
  }
  // Pumps and steps the clock (DriveQuietly) until done(). Quiet moments come slowly on a loaded
  // machine, and minutes of the program's clock may pass in steps of a second: a minute of real
  // time before it gives up.
  bool DriveUntil(const std::function<bool()>& done) {
    return teststandin::PumpUntil(
        [this] {
          driver_->PumpUntilIdle();
          PumpQuotes();
          DriveQuietly();
        },
        done, std::chrono::minutes(1));
  }

  // Runs fn once a host of type T is open (inside its modal loop). The boxes of an order open
  // when its reply comes: the wait keeps one look queued at all times (a message of its own, so
  // the program's clock does not move), and the look runs inside the box's loop too.
  template <class T>
  void WhenOpen(std::function<void(T&)> fn) {
    auto poll = std::make_shared<Poll>();
    poll->look = [fn]() {
      for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
        if (auto* t = dynamic_cast<T*>(h); t && t->GetHwnd() && win::IsWindowVisible(t->GetHwnd()) && t->IsInModalLoop()) {
          fn(*t);
          return true;
        }
      return false;
    };
    polls_.push_back(poll);
    SetLooking(true);
  }
  // Ends every wait of WhenOpen.
  void StopWaiting() {
    polls_.clear();
    SetLooking(false);
  }
  static kit::SWindow* ShownButton(kit::SWindow* root, int id) { return teststandin::ShownButton(root, id); }

  // ---- the page ------------------------------------------------------------------------------
  // Opens the quick-trade page as the main window shows it, and waits for its first product.
  XQuickTradeWnd& OpenQuick() {
    quick_ = std::make_unique<XQuickTradeWnd>();
    const win::HWND h = quick_->Create(nullptr, win::WS_POPUP | win::WS_CLIPCHILDREN);
    registered_.insert(h);
    win::SendMessage(h, win::WM_INITDIALOG, 0, 0);
    win::ShowWindow(h, win::SW_SHOW);
    EXPECT_TRUE(PumpUntil([&] { return !quick_->GetOrderPanel().GetProduct().contract.empty(); }))
        << "the products came and the first one was chosen";
    EXPECT_TRUE(Settle());
    return *quick_;
  }
  XQuickTradeDlg& Panel() { return quick_->GetOrderPanel(); }
  kit::SWindow* Find(kit::SHostWnd& host, const char* name) { return host.FindChildByName(name); }
  // The position list and history of the page (made by the host for its "realwnd" elements).
  template <class T>
  T* Pane(kit::SHostWnd& host, const char* name) {
    auto* real = dynamic_cast<kit::SRealWnd*>(host.FindChildByName(name));
    return real ? dynamic_cast<T*>(static_cast<kit::SHostWnd*>(real->GetData())) : nullptr;
  }
  XQuickTradePosition* Positions() { return Pane<XQuickTradePosition>(*quick_, "xQuickPosition"); }
  XQuickTradeHistory* History() { return Pane<XQuickTradeHistory>(*quick_, "xQuickHistory"); }

  // Chooses the product of a trade code in the list, as a click on its row does.
  void ChooseProduct(const char* code) {
    auto* list = quick_->FindChildByName2<kit::SMCListView>("lv_quick_trade");
    IGoods* goods = Goods(code);
    ASSERT_TRUE(list && goods);
    int row = -1;
    for (int i = 0; i < list->GetCount(); ++i)
      if (CTradeCatalogMgr::Instance().GetQuickProducts()[static_cast<size_t>(i)].contract == code) row = i;
    ASSERT_GE(row, 0) << code;
    list->SetSel(row, true);
    ASSERT_TRUE(PumpUntil([&] { return Panel().GetProduct().contract == code; }));
  }
  // Chooses the amount row of the order panel.
  void ChooseAmount(const std::string& amount) {
    auto* combo = Panel().FindChildByName2<kit::SComboBox>("cb_amt");
    ASSERT_NE(combo, nullptr);
    const auto& amounts = Panel().GetProduct().amounts;
    auto it = std::find(amounts.begin(), amounts.end(), amount);
    ASSERT_NE(it, amounts.end()) << amount;
    combo->SetCurSel(static_cast<int>(it - amounts.begin()));
  }
  void ChooseAccount(bool demo) {
    auto* combo = quick_->FindChildByName2<kit::SComboBox>("cb_acct");
    ASSERT_NE(combo, nullptr);
    combo->SetCurSel(demo ? 1 : 0);
    driver_->PumpUntilIdle();
  }
  // A click on a trade button as the trader makes it: the driven clock moves past the panel's
  // guard against double clicks first.
  void Trade(bool up) {
    driver_->Advance(std::chrono::milliseconds(250));
    driver_->Click(Panel().FindChildByName(up ? "btn_buy" : "btn_sell"));
  }

  IGoods* Goods(const char* code) { return CGoodsManagerNew::GetInstance().FindGoodsA(code); }

  // ---- the stand-in --------------------------------------------------------------------------
  template <class F>
  void WithState(F f) {
    broker_->WithApiState([&](broker::BrokerState& s) { f(s); });
  }
  double DemoBalance() {
    double v = 0;
    WithState([&](broker::BrokerState& s) { v = s.demoBalance; });
    return v;
  }
  std::vector<broker::BrokerState::QuickPosition> OpenQuickPositions() {
    std::vector<broker::BrokerState::QuickPosition> v;
    WithState([&](broker::BrokerState& s) { v = s.quickOpen; });
    return v;
  }
  // Sets the bid of a code in the stand-in and lets the quote reach the catalogue.
  void SetBid(const char* code, int64_t points) {
    // The stand-in sends the quotes of subscribed codes only.
    if (quoted_.insert(code).second) XNetClient::GetInstance().Subscribe(code, flag_, [] {});
    int digits = 0;
    broker_->WithState([&](broker::Market& m, broker::Book&) {
      m.SetBid(code, points);
      digits = m.Find(code)->digits;
    });
    broker_->Step(0);
    const std::string text = broker::Market::Format(points, digits);
    IGoods* goods = Goods(code);
    ASSERT_TRUE(PumpUntil([&] {
      const std::u16string bid = goods->GetText(GoodsFieldId::kBid);
      return std::string(bid.begin(), bid.end()) == text;
    })) << "the quote of " << code << " reached the catalogue";
  }
  // Sets the price a quick position of that direction lives on: the ask for a down one (buyType
  // 1), else the bid.
  void SetTradePrice(const char* code, int buyType, int64_t points) {
    int64_t spread = 0;
    broker_->WithState([&](broker::Market& m, broker::Book&) { spread = m.Find(code)->spreadPoints; });
    SetBid(code, buyType == 1 ? points - spread : points);
  }
  int64_t BidPoints(const char* code) {
    int64_t v = 0;
    broker_->WithState([&](broker::Market& m, broker::Book&) { v = m.GetQuote(code)->bid; });
    return v;
  }

  std::unique_ptr<XQuickTradeWnd> quick_;
  std::vector<std::pair<Json::Value, win::LPARAM>> notices_;
  std::vector<std::string> links_;
  std::vector<std::pair<std::wstring, std::string>> pages_;
  int confirmAnswer_ = 1;
  int holdingRefreshes_ = 0;
  int holdingReplies_ = 0;
  std::set<std::string> quoted_;

 private:
  void SignIn() {
    teststandin::SignIn(XHttpClient::GetInstance(), CUserDataMgr::GetInstance(), flag_,
                        [this](const std::function<bool()>& done) { return PumpUntil(done); });
  }
  void LoadCatalog() {
    int done = 0;
    XHttpClient::GetInstance().GetSymbolList(flag_, [&](const XResponse& r) {
      std::vector<ExchangeModel> groups;
      ASSERT_TRUE(ReadExchangeModels(r.GetText(), &groups));
      FillCatalog(groups, CGoodsManagerNew::GetInstance());
      ++done;
    });
    XHttpClient::GetInstance().GetTradeSymbols(flag_, [&](const XResponse& r) {
      std::vector<TradeSymbol> symbols;
      ASSERT_TRUE(ReadTradeSymbols(r.GetText(), &symbols));
      CTradeCatalogMgr::Instance().SetTradeSymbols(symbols);
      ++done;
    });
    ASSERT_TRUE(PumpUntil([&] { return done == 2; }));
  }
  void ConnectQuotes() {
    teststandin::ConnectQuotes(*broker_, [this](const std::function<bool()>& done) { return PumpUntil(done); });
  }

  struct Poll {
    std::function<bool()> look;
    bool done = false;
    bool running = false;
  };
  std::vector<std::shared_ptr<Poll>> polls_;
  win::HWND pollWnd_ = nullptr;
  // While a wait is on, a thread of the test asks for a look every two milliseconds: the
  // program's own loops (a message box's) dispatch it, and nothing spins on the test's thread.
  void SetLooking(bool looking) {
    {
      std::lock_guard<std::mutex> lock(lookMutex_);
      looking_ = looking;
    }
    lookChanged_.notify_all();
  }
  std::mutex lookMutex_;
  std::condition_variable lookChanged_;
  bool looking_ = false, stopLooking_ = false;  // under lookMutex_
  std::thread looker_;
};

}  // namespace quicktest
