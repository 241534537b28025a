// What the copy-trading windows' tests share: the order windows' environment (the stand-in behind
// a relay, the API client and settings store signed in, the catalogue, products, trade symbols
// and prices, the default theme in English, a main window that records what it is sent), the
// order entry's reason hook, the open positions in their store, the native-window host of the
// copy-trading classes, and a way to act inside whatever modal loop is running.
#pragma once

#include <set>

#include "copytrade/XCopyTradeWnd.h"
#include "copytrade/XDocumentaryWnd.h"
#include "copytrade/XSearchInput.h"
#include "ctrls/XMsgBox.h"
#include "ctrls/XNativeHost.h"
#include "tests/support/ShellWindows.h"
#include "tests/trade/order/OrderTestEnv.h"
#include "tools/broker/BrokerState.h"
#include "trade/CPositionDataMgr.h"

namespace copytest {

using namespace std::chrono_literals;

inline constexpr char kList[] = "/api/trade/copyorder/list";
inline constexpr char kIds[] = "/api/trade/copyorder/list/ids";
inline constexpr char kTraders[] = "/api/trade/copyorder/select/cowuser";
inline constexpr char kClose[] = "/api/trade/positions/close/V2";

using teststandin::Refusal;

class CopyTradeEnv : public ordertest::OrderEnv {
 protected:
  void SetUp() override {
    OrderEnv::SetUp();
    CUserDataMgr::GetInstance().SetCopyOrderState(Json::Value());
    host_ = std::make_shared<XNativeHost>([this](win::HWND h) { registered_.insert(h); },
                                          [this](win::HWND h) { registered_.erase(h); });
    XNativeHost::Entry list, search;
    list.make = [](kit::SRealWnd*) -> kit::SHostWnd* { return new XCopyTradeWnd(); };
    search.make = [](kit::SRealWnd*) -> kit::SHostWnd* { return new XSearchInput(); };
    host_->RegisterClass("XCopyTradeWnd", list);
    host_->RegisterClass("XSearchInput", search);
    kit::SApplication::Get().SetRealWndHandler(host_);
    teststandin::ForwardBroadcasts(broadcast_, registered_);
    ReloadPositions();
  }
  void TearDown() override {
    AppServices::SetBroadcaster(nullptr);
    kit::SApplication::Get().SetRealWndHandler(nullptr);
    CPositionDataMgr::Instance().Clear();
    CUserDataMgr::GetInstance().SetCopyOrderState(Json::Value());
    OrderEnv::TearDown();
  }

  // What the main window does after a trade: the open positions into their store.
  void ReloadPositions() {
    bool done = false;
    XHttpClient::GetInstance().GetPositionHoldList(flag_, [&](const XResponse& r) {
      PositionHoldList list;
      if (r.IsSuccess() && ReadModel(r.GetText(), &list)) CPositionDataMgr::Instance().Update(list.holdList);
      done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
  }

  // A position of the trader's that others may copy, booked as a published order books it: the
  // trader's own card in the copy lists, under the position's id. 0 when it was refused.
  int64_t PublishOrder(const std::string& code, int type = broker::kSell) {
    int64_t id = 0;
    broker_->WithState([&](broker::Market&, broker::Book& book) {
      for (const broker::Spec& spec : book.Specs())
        if (spec.code == code && id == 0) id = book.Open(spec.id, type, 1, 0, 0, 0, true).id;
    });
    return id;
  }

  void Settle() {
    teststandin::SettleClient([this](const std::function<bool()>& done) { return PumpUntil(done); }, *driver_);
  }

  // Runs action inside whatever loop runs (a modal one included) once cond holds.
  void When(std::function<bool()> cond, std::function<void()> action) {
    teststandin::RunWhen(*driver_, std::move(cond), std::move(action));
  }
  template <class T>
  static T* OpenHost() {
    return teststandin::ShownHost<T>();
  }
  // Presses the buttons of ids in the message boxes as they open, one box each, and remembers
  // each box's title and content. Until the last is pressed, a box over the main window is left
  // to these answers: the order environment would otherwise press OK in it first, unasked.
  // The box last answered is known by its window: the next box may be given its address.
  void AnswerBoxes(std::vector<int> ids, win::HWND answered = nullptr) {
    if (ids.empty()) {
      onModal_ = nullptr;
      return;
    }
    onModal_ = [] {};
    When([answered] { return OpenHost<XMsgBox>() != nullptr && OpenHost<XMsgBox>()->GetHwnd() != answered; },
         [this, ids] {
           XMsgBox* box = OpenHost<XMsgBox>();
           kit::SWindow* title = box->FindChildByName("msgTitle");
           kit::SWindow* content = box->FindChildByName("msgContent");
           boxTexts_.push_back((title ? title->GetWindowText() : L"") + L"|" +
                               (content ? content->GetWindowText() : L""));
           driver_->Click(box->FindChildByID(ids.front()));
           AnswerBoxes(std::vector<int>(ids.begin() + 1, ids.end()), box->GetHwnd());
         });
  }

  int Broadcast(win::UINT msg) const { return teststandin::CountOf(broadcast_, msg); }
  int PostedCount(win::UINT msg) const { return teststandin::CountOf(posted_, msg); }
  std::vector<broker::BrokerState::CopyOrder> ServerOrders() {
    std::vector<broker::BrokerState::CopyOrder> list;
    broker_->WithApiState([&](broker::BrokerState& s) { list = s.copyOrders; });
    return list;
  }

  std::shared_ptr<XNativeHost> host_;
  std::set<win::HWND> registered_;
  teststandin::Messages broadcast_;
  std::vector<std::wstring> boxTexts_;
  nbase::WeakFlagPtr flag_ = std::make_shared<nbase::WeakFlag>();
};

}  // namespace copytest
