// The whole program on the headless backend, as a user meets it: the shell's own start-up
// against the broker stand-in (a program folder of the test's own with "server.ini"), the driven
// clock, a screenshot of the main window after every step of the road (kept in the build folder
// under "e2e-shots/<test>/"), and readers for what the user sees and what the stand-in booked.
#pragma once

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/kit/SApplication.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"
#include "quote/SymbolDataAdapter.h"
#include "quote/XSymbolWnd.h"
#include "trade/XOrderWnd.h"
#include "platform/kit/Text.h"
#include "tests/app/AppTestEnv.h"
#include "tests/support/WaitLimit.h"

namespace e2e {

class RoadEnv : public apptest::AppEnv {
 protected:
  void SetUp() override {
    AppEnv::SetUp();
    // The indicators come from the formula store beside the program (AppEnv's), as in an
    // installed copy.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    shots_ = std::filesystem::path(DRAVIK_BINARY_DIR) / "e2e-shots" / (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(shots_);
    std::filesystem::create_directories(shots_);
  }

  void TearDown() override {
    waiter_ = nullptr;
    turns_.clear();
    AppEnv::TearDown();
  }

  // Starts the program as main() does; false when the main window did not come up. A signed-out
  // start opens the sign-in dialog at the next pump.
  bool StartProgram() {
    app_ = &NewApp();
    if (Start(*app_) != 1) return false;
    main_ = app_->GetMainWnd();
    return main_ != nullptr;
  }

  // Waits for the main window to go (a quit under way), then ends the run as main() does and
  // drops the application object, so that the next StartProgram is a fresh start.
  bool EndProgram() {
    const bool gone = PumpUntil([&] { return !win::IsWindow(main_->GetHwnd()); });
    // The main window's end left the loop's quit message; main()'s loop would have taken it.
    win::MSG quit;
    while (win::PeekMessage(&quit, nullptr, win::WM_QUIT, win::WM_QUIT, win::PM_REMOVE)) {
    }
    app_->Run();
    apps_.clear();
    app_ = nullptr;
    main_ = nullptr;
    return gone;
  }

  // Starts the program and signs in to the demo account through the sign-in dialog.
  bool StartSignedIn() { return StartProgram() && SignInThroughDialog(*app_); }

  // Moves the driven clock in pump-sized steps until done() holds (replies from real threads
  // are waited for between the steps). A step waits until the program has been told the replies
  // it asked for: the stand-in answers in real time, and a clock that ran ahead of its replies
  // fired the program's polls faster than they were answered, so a trader's order queued behind
  // them for longer than the steps lasted.
  bool AdvanceUntil(const std::function<bool()>& done, int maxSteps = 80, int stepMs = 250) {
    for (int i = 0; i < maxSteps; ++i) {
      if (PumpUntil(done, std::chrono::milliseconds(50))) return true;
      if (PumpUntil([&] { return done() || XHttpClient::GetInstance().SettledForTesting(); }, dravik_test::WaitLimit()) &&
          done())
        return true;
      driver_->Advance(std::chrono::milliseconds(stepMs));
    }
    return PumpUntil(done, std::chrono::milliseconds(500));
  }

  // The main window as the screen shows it, native panes included, kept as "<nn>-<step>.png";
  // the step's name says what the picture should show.
  void Shot(const std::string& step) { Shot(*main_, step); }
  void Shot(kit::SHostWnd& host, const std::string& step) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d-", ++shotCount_);
    const std::string path = (shots_ / (name + step + ".png")).string();
    EXPECT_TRUE(kit::TestDriver::SavePngWithChildren(host, path)) << path;
  }

  // The window object behind a native pane of the main window ("realwnd" element by name).
  template <class T>
  T* Pane(const char* name) const {
    return main_ ? AppEnv::Pane<T>(*main_, name) : nullptr;
  }

  // Runs fn inside the modal loop of the next window of type T that opens (a dialog a click is
  // about to open). A later call replaces the wait of an earlier one; fn may itself wait for
  // the window its clicks open next. The window must come: until it does, the driver is never
  // idle.
  template <class T>
  void WhenShown(std::function<void(T&)> fn) {
    const int turn = ++waitTurn_;
    waiter_ = [this, fn, turn] {
      if (turn != waitTurn_) return;
      for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
        if (auto* t = dynamic_cast<T*>(h); t && t->GetHwnd() && win::IsWindowVisible(t->GetHwnd())) {
          const std::function<void(T&)> run = fn;  // fn may replace this waiter
          run(*t);
          return;
        }
      driver_->RunWhenIdle([this] { waiter_(); });
    };
    driver_->RunWhenIdle([this] { waiter_(); });
  }

  // Runs the steps of a dialog's script in turn. Inside a modal loop the driver only queues
  // input, so a step that reads or acts on what the one before typed or clicked must wait until
  // that input has been handled: each step after the first runs once the queue is idle.
  void InTurn(std::vector<std::function<void()>> steps) {
    turns_.assign(steps.begin(), steps.end());
    NextTurn();
  }

  // The last turn of a dialog's script: once nothing is under way (busy() false), a dialog
  // still open is a failure, and it is cancelled so that the road goes on instead of waiting
  // for ever inside its loop.
  void ExpectEnds(kit::SHostDialog& dlg, const char* what, std::function<bool()> busy = {}) {
    const win::HWND hwnd = dlg.GetHwnd();
    driver_->RunWhenIdle([this, &dlg, hwnd, what, busy] {
      if (!win::IsWindow(hwnd)) return;
      if (busy && busy()) return ExpectEnds(dlg, what, busy);
      ADD_FAILURE() << what << " stayed open";
      Shot(dlg, "left-open");
      dlg.EndDialog(win::IDCANCEL);
    });
  }

  static std::wstring TextOf(kit::SWindow* w) { return w ? w->GetWindowText() : L"<missing>"; }

  // The stand-in's view of the account.
  int OpenPositions() {
    int n = 0;
    broker_->WithState([&](broker::Market&, broker::Book& book) { n = static_cast<int>(book.Positions().size()); });
    return n;
  }

  // The row of the instrument among the favourites of the symbol pane, scrolled into view.
  kit::SItemPanel* SymbolRow(const char* code) {
    auto* pane = Pane<XSymbolWnd>("xSymbolWnd");
    IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(code);
    if (!pane || !goods) return nullptr;
    auto* list = pane->FindChildByName2<kit::SListViewBase>("lv_fav");
    const int row = pane->GetFavoritesAdapter().FindRow(goods);
    if (!list || row < 0) return nullptr;
    pane->UpdateLayout();
    list->EnsureVisible(row);
    pane->UpdateLayout();
    return list->GetItemPanel(row);
  }
  // Clicks the instrument's row among the favourites; true once the order panel shows it.
  bool ChooseInSymbolPane(const char* code, XOrderWnd& order) {
    IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(code);
    // The sign-in loads pick the first instrument for the page; the trader's choice comes after.
    if (!AdvanceUntil([&] { return SymbolRow(code) && main_->CurrentGoods() && order.Form().Goods(); })) return false;
    driver_->Click(SymbolRow(code));
    return AdvanceUntil([&] {
      return order.Form().Goods() == goods && !TextOf(order.FindChildByName("st_buy_price")).empty();
    });
  }
  void NextTurn() {
    if (turns_.empty()) return;
    const std::function<void()> step = std::move(turns_.front());
    turns_.pop_front();
    step();
    if (!turns_.empty()) driver_->RunWhenIdle([this] { NextTurn(); });
  }

  std::deque<std::function<void()>> turns_;
  std::function<void()> waiter_;
  int waitTurn_ = 0;
  CDravikApp* app_ = nullptr;
  XMainWnd* main_ = nullptr;
  std::filesystem::path shots_;
  int shotCount_ = 0;
};

}  // namespace e2e
