// The quick-trade page around its orders: the account selector and its funds, the demo top-up
// from the selector, the demo introduction, the product list's keyboard and badges, what the
// page acts on, its pages of information, and what it asks of the quote channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "ctrls/SGuild.h"
#include "ctrls/XMsgBox.h"
#include "ctrls/XTipsWnd.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "platform/win/WindowBackend.h"
#include "quicktrade/QuickCodeAdapter.h"
#include "quicktrade/XAddDemoAmountDlg.h"
#include "quicktrade/XDemoAcctDlg.h"
#include "tests/quicktrade/QuickTradeEnv.h"
#include "tests/support/ChangeFaults.h"

namespace quicktest {
namespace {

class QuickWindow : public QuickTradeEnv {
 protected:
  std::wstring Text(kit::SHostWnd& host, const char* name) {
    kit::SWindow* w = host.FindChildByName(name);
    return w ? w->GetWindowText() : L"<missing>";
  }
  bool Shown(const char* name) {
    kit::SWindow* w = quick_->FindChildByName(name);
    return w && w->IsVisible();
  }
  // Quick positions of the stand-in on a code, as if orders had opened them.
  void Hold(const char* code, int count, bool demo, int buyType = 2) {
    WithState([&](broker::BrokerState& s) {
      const broker::Instrument* in = s.market.Find(code);
      const int64_t bid = s.market.GetQuote(code)->bid;
      for (int i = 0; i < count; ++i) {
        broker::BrokerState::QuickPosition p;
        p.id = s.nextQuickId++;
        p.contract = in->code;
        p.contractName = in->name;
        p.amount = "10";
        p.stake = 10;
        p.payout = 8;
        p.buyType = buyType;
        p.digits = in->digits;
        p.createPoints = bid;
        p.stopLossPoints = bid - 1000;
        p.stopProfitPoints = bid + 1000;
        p.createMs = s.market.NowMs();
        p.demo = demo;
        s.quickOpen.push_back(p);
      }
    });
  }
  kit::SItemPanel* ProductRow(int row) {
    return quick_->FindChildByName2<kit::SMCListView>("lv_quick_trade")->GetItemPanel(row);
  }
};

TEST_F(QuickWindow, TheAccountSelectorShowsTheChosenAccountsFundsAndTheListsFollowIt) {
  TradeAccount funds;
  // Nothing is held: the equity is the balance.
  funds.freeMargin = "9500.00";
  funds.balance = "10000.00";
  funds.equity = "10000.00";
  funds.useMargin = "520.50";
  funds.marginRatio = "1921.23";
  CUserDataMgr::GetInstance().SetAccountBalance(funds);
  XQuickTradeWnd& quick = OpenQuick();
  ASSERT_TRUE(PumpUntil([&] { return Text(quick, "demo_balance") == L"$800.00"; })) << "the demo balance came";
  struct Case {
    const char* name;
    bool demo;
  };
  for (const Case& c : {Case{"to the real account", false}, Case{"back to the demo account", true}}) {
    SCOPED_TRACE(c.name);
    broadcast_.clear();
    const int pages = relay_->Count("/api/option/history/list");
    ChooseAccount(c.demo);
    EXPECT_EQ(Shown("wnd_balance"), !c.demo);
    EXPECT_EQ(Shown("wnd_margin"), !c.demo);
    EXPECT_EQ(Shown("wnd_demo"), c.demo);
    EXPECT_EQ(CUserDataMgr::GetInstance().GetUserValue("acct"), c.demo ? "1" : "0");
    EXPECT_EQ(Panel().IsSimulation(), c.demo);
    EXPECT_EQ(std::count(broadcast_.begin(), broadcast_.end(), std::make_pair(WM_QUICK_ACCOUNT_CHANGED, win::WPARAM(c.demo))),
              1);
    EXPECT_EQ(Positions()->IsDemo(), c.demo);
    EXPECT_EQ(History()->IsDemo(), c.demo);
    // A read the last choice asked for (the products' list refilled, say) may still arrive after
    // this choice: the history is looked for among every read since.
    EXPECT_TRUE(PumpUntil([&] {
      const std::vector<Json::Value> asked = relay_->Requests("/api/option/history/list");
      return std::any_of(asked.begin() + std::min<size_t>(pages, asked.size()), asked.end(),
                         [&](const Json::Value& r) { return r["simulation"].asInt() == (c.demo ? 1 : 0); });
    })) << "the history starts over for the account";
    EXPECT_EQ(Find(quick, "lb_qc")->GetAttribute("colorText"), c.demo ? "@color/x_text_demo" : "@color/x_btn_text_blue");
  }
  ChooseAccount(false);
  EXPECT_EQ(Text(quick, "freeMargin"), L"$9500.00");
  EXPECT_EQ(Text(quick, "equity"), L"$10000.00");
  EXPECT_EQ(Text(quick, "marginRatio"), L"1921.23%");
  funds.freeMargin = "9400.00";
  CUserDataMgr::GetInstance().SetAccountBalance(funds);
  win::SendMessage(quick.GetHwnd(), WM_HOLDINGS_UPDATED, 0, 0);
  EXPECT_EQ(Text(quick, "freeMargin"), L"$9400.00") << "3026 refreshes the funds";
}

// The drop-down's rows each carry their account's button: top up the demo account, or the
// activity page of the real one.
TEST_F(QuickWindow, TheDemoRowTopsUpTheDemoAccountAndTheRealRowAsksForTheActivityPage) {
  TradeAccount funds;
  funds.freeMargin = "1234567.89";
  funds.balance = "1250000.00";
  CUserDataMgr::GetInstance().SetAccountBalance(funds);
  XQuickTradeWnd& quick = OpenQuick();
  ASSERT_TRUE(PumpUntil([&] { return Text(quick, "demo_balance") == L"$800.00"; }));
  auto* account = quick.FindChildByName2<kit::SComboBox>("cb_acct");
  driver_->Click(Find(quick, "wnd_cb"));
  ASSERT_TRUE(account->IsDropped());
  kit::SItemPanel* real = account->GetListView()->GetItemPanel(0);
  kit::SItemPanel* demo = account->GetListView()->GetItemPanel(1);
  ASSERT_TRUE(real && demo);
  EXPECT_EQ(demo->FindChildByName("lb_amt_avl")->GetWindowText(), L"$800.00");
  // Each row's button lies beside its account's figures, never over them, however long they are.
  account->GetDropDownWnd()->UpdateLayout();
  for (kit::SItemPanel* row : {real, demo}) {
    const kit::CRect button = row->FindChildByName("btn_op")->GetWindowRect();
    const kit::CRect whole = row->GetWindowRect();
    for (const char* name : {"lb_acct", "lb_amt", "lb_avl", "lb_amt_avl"}) {
      const kit::CRect figure = row->FindChildByName(name)->GetWindowRect();
      kit::CRect overlap;
      EXPECT_TRUE(overlap.IntersectRect(button, figure).IsRectEmpty())
          << name << " lies under the button: " << kit::WToUtf8(row->FindChildByName(name)->GetWindowText());
      EXPECT_TRUE(figure.left >= whole.left && figure.right <= whole.right) << name << " runs out of the row";
    }
  }
  EXPECT_EQ(real->FindChildByName("lb_amt_avl")->GetWindowText(), L"$1234567.89");
  const std::filesystem::path shots = std::filesystem::path(DRAVIK_BINARY_DIR) / "quicktrade-shots";
  std::filesystem::create_directories(shots);
  // As the trader opens it in each theme.
  for (const char* theme : {"black", "white"}) {
    account->CloseUp();
    kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/" + theme);
    kit::SApplication::Get().NotifyThemeChanged();
    driver_->Click(Find(quick, "wnd_cb"));
    driver_->PumpUntilIdle();
    EXPECT_TRUE(kit::TestDriver::SavePng(*account->GetDropDownWnd(), (shots / (std::string("account-list_") + theme + ".png")).string()));
  }
  EXPECT_EQ(demo->FindChildByName("btn_op")->GetWindowText(), kit::SApplication::Get().Translate(L"13_37"));
  posted_.clear();
  driver_->Click(real->FindChildByName("btn_op"));
  EXPECT_EQ(posted_, (std::vector<std::pair<win::UINT, win::WPARAM>>{{WM_OPEN_ACTIVITY_PAGE, 4}}));

  std::vector<std::wstring> offered;
  WhenOpen<XAddDemoAmountDlg>([&](XAddDemoAmountDlg& dlg) {
    ASSERT_TRUE(PumpUntil([&] { return dlg.FindChildByName("btn_am2")->IsVisible(); }));
    for (const char* name : {"btn_am1", "btn_am2", "btn_am3"}) offered.push_back(dlg.FindChildByName(name)->GetWindowText());
    driver_->Click(dlg.FindChildByName("btn_am2"));
    driver_->PumpUntilIdle();
    EXPECT_FALSE(dlg.FindChildByName("error_tip")->IsVisible()) << "800 + 150 stays within 1000";
    driver_->Click(dlg.FindChildByName("btn_add"));
    ASSERT_TRUE(PumpUntil([&] { return DemoBalance() == 950; }));
  });
  driver_->Click(Find(quick, "wnd_cb"));
  driver_->Click(account->GetListView()->GetItemPanel(1)->FindChildByName("btn_op"));
  ASSERT_TRUE(PumpUntil([&] { return Text(quick, "demo_balance") == L"$950.00"; })) << "the page shows the new balance";
  StopWaiting();
  EXPECT_EQ(offered, (std::vector<std::wstring>{L"$100", L"$150", L"$200"}));
}

// What the kit drew of a text, in the pixels of the scale it drew at: where its letters lie and
// what of them its box and the clip let show.
struct DrawnText {
  int left = 0, right = 0;  // the letters
  int boxLeft = 0, boxRight = 0, clipLeft = 0, clipRight = 0;
  bool ellipsis = false;  // a text wider than its box ends in "…"
  bool Whole() const { return left >= std::max(boxLeft, clipLeft) - 1 && right <= std::min(boxRight, clipRight) + 1; }
  bool WholeOrEllipsis() const { return Whole() || (ellipsis && right <= clipRight + 1); }
  std::string Room() const {
    return "(" + std::to_string(right - left) + " px of letters, " +
           std::to_string(std::min(boxRight, clipRight) - std::max(boxLeft, clipLeft)) + " px to show them)";
  }
};

// The product names beside their changes and the account list's figures beside their captions,
// as a trader reads them in each language and on a dense display: a name too long for its column
// ends in "…" well clear of the change, a figure is never cut, and no two texts run together.
TEST_F(QuickWindow, ProductNamesAndAccountFiguresStayWholeAndApartInEveryLanguageAndScale) {
  TradeAccount funds;
  funds.freeMargin = "10000.00";
  funds.balance = "10000.00";
  funds.quickMargin = "50.00";
  CUserDataMgr::GetInstance().SetAccountBalance(funds);
  Hold("EURUSD", 10, true);  // $100.00 in demo quick trades
  WithState([](broker::BrokerState& s) { s.demoBalance = 700; });
  // Changes as wide as a day brings them.
  for (const auto& [code, move] : {std::pair{"GBPUSD", -209}, std::pair{"BTCUSD", -123456}, std::pair{"USDJPY", -1234}}) {
    int64_t close = 0;
    const char* traded = code;
    broker_->WithState([&](broker::Market& m, broker::Book&) { close = m.GetQuote(traded)->lastClose; });
    SetBid(traded, close + move);
  }
  XQuickTradeWnd& quick = OpenQuick();
  ASSERT_TRUE(PumpUntil([&] { return Text(quick, "demo_balance") == L"$700.00"; }));

  std::map<std::wstring, DrawnText> drawn;
  kit::SetTextDrawObserver([&](kit::IRenderTarget& target, const std::wstring& text, const kit::CRect& box,
                               const kit::CRect& clip, uint32_t format, const kit::FontDesc& font) {
    const int scale = target.GetScale();
    kit::FontDesc shaped = font;  // as drawn: its size in pixels at the scale
    shaped.size = static_cast<int>(std::lround((font.size > 0 ? font.size : 12) * scale / 100.0));
    const int need = target.MeasureText(text, shaped).cx;
    const auto px = [scale](int units) { return units * scale / 100; };
    DrawnText d;
    d.boxLeft = px(box.left), d.boxRight = px(box.right), d.clipLeft = px(clip.left), d.clipRight = px(clip.right);
    d.ellipsis = (format & kit::DT_END_ELLIPSIS) != 0;
    d.left = format & kit::DT_RIGHT ? d.boxRight - need : format & kit::DT_CENTER ? (d.boxLeft + d.boxRight - need) / 2 : d.boxLeft;
    d.right = d.left + need;
    if (d.ellipsis && need > d.boxRight - d.boxLeft) d.left = d.boxLeft, d.right = d.boxRight;
    drawn[text] = d;
  });
  struct Reset {
    ~Reset() {
      kit::SetTextDrawObserver(nullptr);
      std::dynamic_pointer_cast<win::HeadlessBackend>(win::GetWindowBackend())->SetDisplayScale(100);
      kit::SApplication::Get().SetLanguage("en");
      kit::SApplication::Get().NotifyLanguageChanged();
    }
  } reset;
  auto headless = std::dynamic_pointer_cast<win::HeadlessBackend>(win::GetWindowBackend());
  ASSERT_NE(headless, nullptr);
  const std::filesystem::path shots = std::filesystem::path(DRAVIK_BINARY_DIR) / "quicktrade-shots";
  std::filesystem::create_directories(shots);
  auto* list = quick.FindChildByName2<kit::SMCListView>("lv_quick_trade");
  auto* account = quick.FindChildByName2<kit::SComboBox>("cb_acct");
  ASSERT_TRUE(list && account);
  // Two texts of one line read apart: this far between their letters at least.
  auto apart = [](const DrawnText& a, const DrawnText& b, int scale) { return b.left - a.right >= 8 * scale / 100; };
  auto text = [](kit::SWindow* row, const char* name) { return row->FindChildByName(name)->GetWindowText(); };
  for (const char* language : {"en-US", "de-DE", "es-ES"})
    for (int scale : {100, 200}) {
      const std::string where = std::string(language) + " at " + std::to_string(scale) + " %";
      SCOPED_TRACE(where);
      ASSERT_TRUE(kit::SApplication::Get().SetLanguage(language));
      kit::SApplication::Get().NotifyLanguageChanged();
      headless->SetDisplayScale(scale);
      drawn.clear();
      const std::string name = std::string("texts_") + language + "_" + std::to_string(scale);
      EXPECT_TRUE(kit::TestDriver::SavePngWithChildren(quick, (shots / (name + "_page.png")).string()));
      int rows = 0;
      for (int i = 0; i < list->GetCount(); ++i) {
        kit::SItemPanel* row = list->GetItemPanel(i);
        if (!row || !row->IsVisible(true) || !drawn.count(text(row, "lb_webName"))) continue;
        ++rows;
        const std::wstring product = text(row, "lb_webName"), change = text(row, "lb_zd");
        const DrawnText& n = drawn[product];
        const DrawnText& c = drawn[change];
        EXPECT_TRUE(n.WholeOrEllipsis()) << kit::WToUtf8(product) << " is cut without a sign " << n.Room();
        EXPECT_TRUE(c.Whole()) << kit::WToUtf8(change) << " is cut " << c.Room();
        EXPECT_TRUE(apart(n, c, scale)) << kit::WToUtf8(product) << " runs into " << kit::WToUtf8(change);
      }
      EXPECT_GE(rows, 6) << "the products in view were not drawn";

      driver_->Click(Find(quick, "wnd_cb"));
      ASSERT_TRUE(account->IsDropped());
      account->GetDropDownWnd()->UpdateLayout();
      drawn.clear();
      EXPECT_TRUE(kit::TestDriver::SavePng(*account->GetDropDownWnd(), (shots / (name + "_accounts.png")).string()));
      for (int i = 0; i < 2; ++i) {
        kit::SItemPanel* row = account->GetListView()->GetItemPanel(i);
        ASSERT_NE(row, nullptr);
        const std::wstring inTrades = text(row, "lb_amt"), caption = text(row, "lb_avl"), figure = text(row, "lb_amt_avl");
        ASSERT_TRUE(drawn.count(inTrades) && drawn.count(caption) && drawn.count(figure)) << "row " << i << " was not drawn";
        EXPECT_TRUE(drawn[inTrades].Whole()) << kit::WToUtf8(inTrades) << " is cut " << drawn[inTrades].Room();
        EXPECT_TRUE(drawn[figure].Whole()) << kit::WToUtf8(figure) << " is cut " << drawn[figure].Room();
        EXPECT_TRUE(drawn[caption].Whole()) << kit::WToUtf8(caption) << " is cut beside " << kit::WToUtf8(figure) << " " << drawn[caption].Room();
        EXPECT_TRUE(apart(drawn[inTrades], drawn[caption], scale) && apart(drawn[caption], drawn[figure], scale))
            << kit::WToUtf8(inTrades + L" " + caption + L" " + figure) << " run together";
        // The row's button holds its word with room to spare on either side.
        const std::wstring action = text(row, "btn_op");
        ASSERT_TRUE(drawn.count(action));
        const DrawnText& b = drawn[action];
        EXPECT_GE(b.boxRight - b.boxLeft - (b.right - b.left), 12 * scale / 100)
            << kit::WToUtf8(action) << " fills its button " << b.Room();
        EXPECT_TRUE(apart(drawn[text(row, "lb_acct")], DrawnText{b.boxLeft, b.boxRight}, scale))
            << kit::WToUtf8(text(row, "lb_acct")) << " runs into its button";
      }
      account->CloseUp();
    }
}

// A top-up whose reply is lost is sent once and told as the demo balance read again shows it; the
// balance the page shows is the one the stand-in booked. A balance read while the call may still
// land tells only a top-up made: until a late call can no longer land the trader is told that it
// cannot be told yet, and offered no second top-up.
TEST_F(QuickWindow, ATopUpWhoseReplyIsLostIsToldAsTheBalanceReadAgainShowsIt) {
  constexpr char kAdd[] = "/api/option/add/sim/balance";
  XQuickTradeWnd& quick = OpenQuick();
  auto* account = quick.FindChildByName2<kit::SComboBox>("cb_acct");
  // Opens the top-up from the demo row, chooses $150 and hands the dialog to act.
  auto topUp = [&](const std::function<void(XAddDemoAmountDlg&)>& act) {
    bool opened = false;
    WhenOpen<XAddDemoAmountDlg>([&](XAddDemoAmountDlg& dlg) {
      opened = true;
      ASSERT_TRUE(PumpUntil([&] { return dlg.FindChildByName("btn_am2")->IsVisible(); }));
      driver_->Click(dlg.FindChildByName("btn_am2"));
      driver_->PumpUntilIdle();
      act(dlg);
      if (HasFailure()) dlg.EndDialog(win::IDCANCEL);  // never left waiting on a step that failed
    });
    // A balance read told while the account list is open fills its rows again: the row's button
    // is clicked once the page's reads are told.
    ASSERT_TRUE(PumpUntil([] { return XHttpClient::GetInstance().SettledForTesting(); }));
    driver_->Click(Find(quick, "wnd_cb"));
    driver_->Click(account->GetListView()->GetItemPanel(1)->FindChildByName("btn_op"));
    ASSERT_TRUE(PumpUntil([&] { return opened; })) << "the demo row's button opened no top-up";
    StopWaiting();
  };
  // After the stand-in's balance was set to $800 behind the client's back: the page shows it, and
  // no read of the balance before is under way or waiting to be handled (landing later, it would
  // put $950 back, and 950 + 150 is over the limit: the dialog would offer no top-up).
  auto pageShowsTheBalanceSet = [&] {
    return PumpUntil([&] {
      DriveQuietly();
      return XHttpClient::GetInstance().SettledForTesting() && Text(quick, "demo_balance") == L"$800.00";
    });
  };
  int topUps = 0;
  auto booked = [&] {
    WithState([&](broker::BrokerState& s) { topUps = s.demoTopUps; });
    return topUps;
  };
  const int before = booked();
  const std::wstring cannotTellYet = kit::SApplication::Get().Translate(L"change_cannot_tell_yet");
  // While the relay holds a call on the driven clock, the client's time-out runs on it too: on
  // real time it could give up first, and then nothing would be quiet enough to move the clock.
  struct DrivenTimeOut {
    DrivenTimeOut() { http::UseProcessClockForTimeouts(true); }
    ~DrivenTimeOut() { http::UseProcessClockForTimeouts(false); }
  };
  // A box's title and text, answered with the button of that id.
  struct Box {
    std::wstring title, text;
  };
  auto answerBox = [&](Box* box, int button) {
    WhenOpen<XMsgBox>([this, box, button](XMsgBox& b) {
      box->title = Text(b, "msgTitle");
      box->text = Text(b, "msgContent");
      driver_->Click(ShownButton(b.GetRoot(), button));
    });
  };
  // Clicks add and answers the box that tells it cannot be told yet; then moves the clock until a
  // late call can no longer land, the add button off all the while. A box after that is answered
  // with thenButton.
  auto addInDoubt = [&](XAddDemoAmountDlg& dlg, const std::function<bool()>& settled, Box* then = nullptr,
                        int thenButton = win::IDCANCEL) {
    Box first;
    answerBox(&first, win::IDOK);
    const int sent = relay_->Count(kAdd);
    driver_->Click(dlg.FindChildByName("btn_add"));
    // The clock moves only once the call is on the relay's side: moved before, it would end the
    // client's wait for a call still on its way out.
    ASSERT_TRUE(PumpUntil([&] { return relay_->Count(kAdd) > sent; })) << "the top-up never reached the relay";
    ASSERT_TRUE(DriveUntil([&] { return !first.text.empty(); }));
    EXPECT_EQ(first.text, cannotTellYet);
    EXPECT_TRUE(first.title.empty()) << "not called a failure";
    EXPECT_TRUE(dlg.FindChildByName("btn_add")->IsDisabled()) << "a second top-up offered while the first may land";
    if (then) answerBox(then, thenButton);
    ASSERT_TRUE(DriveUntil(settled));
  };

  // Lost on its way: nothing was added, and once no late call can land the trader is told so and
  // may try again.
  Box second;
  topUp([&](XAddDemoAmountDlg& dlg) {
    LostCall lost(*broker_, kAdd);
    addInDoubt(dlg, [&] { return !second.text.empty(); }, &second);
  });
  EXPECT_EQ(second.title, kit::SApplication::Get().Translate(L"13_48"));
  EXPECT_EQ(second.text, L"The reply was lost, and the server shows that it was not carried out. You may try again.");
  EXPECT_EQ(DemoBalance(), 800);
  EXPECT_EQ(booked(), before);

  // Held on its way past the client's time-out, then carried out: told so once the balance shows
  // it, and the dialog ends as on a top-up.
  std::wstring tips;
  topUp([&](XAddDemoAmountDlg& dlg) {
    const DrivenTimeOut drivenTimeOut;
    apitest::Relay::Fault held;
    held.thereMs = 12000;  // the client gives up at 8 s
    const int call = relay_->Count(kAdd);
    relay_->SetFaults([call, held, kAdd](const std::string& path, int index) {
      return path == kAdd && index == call ? held : apitest::Relay::Fault{};
    });
    const win::HWND old = XTipsWnd::Current() ? XTipsWnd::Current()->GetHwnd() : nullptr;
    addInDoubt(dlg, [&] { return XTipsWnd::Current() != nullptr && XTipsWnd::Current()->GetHwnd() != old; });
    tips = XTipsWnd::Current()->FindChildByName("msgContent")->GetWindowText();
    relay_->SetFaults(nullptr);
  });
  EXPECT_EQ(tips, L"The reply came too late, but the server shows that it was carried out.");
  EXPECT_EQ(booked(), before + 1);
  EXPECT_EQ(DemoBalance(), 950);
  EXPECT_EQ(CUserDataMgr::GetInstance().GetDemoBalance(), "950.00") << "the balance the client keeps is the book's";

  // Carried out, its reply held past the time-out: the balance read at once shows it, so it is
  // told at once.
  // The stand-in's balance set behind the client's back: the top-up is offered once the page has
  // read it (a read under way before it would leave $950 shown, and 950 + 150 is over the limit)
  // and no read is under way.
  WithState([](broker::BrokerState& s) { s.demoBalance = 800; });
  quick.RequestDemoAccount();
  ASSERT_TRUE(pageShowsTheBalanceSet()) << "the page never showed the balance set";
  tips.clear();
  topUp([&](XAddDemoAmountDlg& dlg) {
    SlowChange slow(*broker_, kAdd);
    driver_->Click(dlg.FindChildByName("btn_add"));
    ASSERT_TRUE(PumpUntil([&] { return DemoBalance() == 950; }));
    SlowChange::PastTimeOut();
    ASSERT_TRUE(PumpUntil([&] { return XTipsWnd::Current() != nullptr; }));
    tips = XTipsWnd::Current()->FindChildByName("msgContent")->GetWindowText();
  });
  EXPECT_EQ(tips, L"The reply came too late, but the server shows that it was carried out.");
  EXPECT_EQ(relay_->Count(kAdd), 3) << "each top-up sent once";
  EXPECT_EQ(booked(), before + 2);
  EXPECT_EQ(CUserDataMgr::GetInstance().GetDemoBalance(), "950.00");
  ASSERT_TRUE(PumpUntil([&] { return Text(quick, "demo_balance") == L"$950.00"; }))
      << "the page shows what the stand-in booked";
  EXPECT_EQ(DemoBalance(), 950);

  // Held on its way longer than any call is taken to land: told not carried out, the trader
  // stays; when it lands after all, it is told carried out late and the dialog ends as on a
  // top-up, with the book's balance.
  WithState([](broker::BrokerState& s) { s.demoBalance = 800; });
  quick.RequestDemoAccount();
  ASSERT_TRUE(pageShowsTheBalanceSet()) << "the page never showed the balance set";
  tips.clear();
  Box notCarriedOut;
  topUp([&](XAddDemoAmountDlg& dlg) {
    const DrivenTimeOut drivenTimeOut;
    apitest::Relay::Fault held;
    held.thereMs = 150000;
    const int call = relay_->Count(kAdd);
    relay_->SetFaults([call, held, kAdd](const std::string& path, int index) {
      return path == kAdd && index == call ? held : apitest::Relay::Fault{};
    });
    addInDoubt(dlg, [&] { return !notCarriedOut.text.empty(); }, &notCarriedOut, win::IDOK);
    const win::HWND old = XTipsWnd::Current() ? XTipsWnd::Current()->GetHwnd() : nullptr;
    ASSERT_TRUE(DriveUntil([&] { return XTipsWnd::Current() != nullptr && XTipsWnd::Current()->GetHwnd() != old; }));
    tips = XTipsWnd::Current()->FindChildByName("msgContent")->GetWindowText();
    relay_->SetFaults(nullptr);
  });
  EXPECT_EQ(notCarriedOut.text, kit::SApplication::Get().Translate(L"change_not_carried_out"));
  EXPECT_EQ(tips, kit::SApplication::Get().Translate(L"change_carried_out_late"));
  EXPECT_EQ(relay_->Count(kAdd), 4) << "each top-up sent once";
  EXPECT_EQ(booked(), before + 3);
  EXPECT_EQ(DemoBalance(), 950);
  EXPECT_EQ(CUserDataMgr::GetInstance().GetDemoBalance(), "950.00") << "the balance the client keeps is the book's";
}

// Reads of the demo account overlap: one answered late, after a read sent after it was shown,
// leaves the later balance on the page (it showed the balance from before the change, for good).
TEST_F(QuickWindow, ADemoBalanceReadAnsweredLateIsNotShownOverALaterOne) {
  constexpr char kRead[] = "/api/option/user/simulation";
  XQuickTradeWnd& quick = OpenQuick();
  ASSERT_TRUE(DriveUntil([] { return XHttpClient::GetInstance().SettledForTesting(); }));
  WithState([](broker::BrokerState& s) { s.demoBalance = 700; });
  // The client's time-out runs on the driven clock, as the relay's hold does: on real time it
  // could give up on the held read first, and a failed read shows nothing.
  http::UseProcessClockForTimeouts(true);
  struct RealTimeOuts {
    ~RealTimeOuts() { http::UseProcessClockForTimeouts(false); }
  } realTimeOutsAfter;
  const int call = relay_->Count(kRead);
  apitest::Relay::Fault late;
  late.backMs = 1000;  // within the client's 8 s
  relay_->SetFaults([call, late, kRead](const std::string& path, int index) {
    return path == kRead && index == call ? late : apitest::Relay::Fault{};
  });
  quick.RequestDemoAccount();
  ASSERT_TRUE(PumpUntil([&] { return relay_->Count(kRead) > call && relay_->Delaying() == 1; }))
      << "the first read never reached the stand-in";
  WithState([](broker::BrokerState& s) { s.demoBalance = 800; });
  quick.RequestDemoAccount();
  ASSERT_TRUE(PumpUntil([&] { return Text(quick, "demo_balance") == L"$800.00"; })) << "the later read was not shown";
  // Every balance the page shows until the late read has been told (the page's own reads every
  // 3 s would put the right one back soon after).
  std::vector<std::wstring> shown;
  ASSERT_TRUE(DriveUntil([&] {
    const std::wstring now = Text(quick, "demo_balance");
    if (shown.empty() || shown.back() != now) shown.push_back(now);
    return relay_->Delaying() == 0 && XHttpClient::GetInstance().SettledForTesting();
  })) << "the late read was never answered";
  relay_->SetFaults(nullptr);
  EXPECT_EQ(shown, std::vector<std::wstring>{L"$800.00"}) << "the late read put back the balance before the change";
  EXPECT_EQ(CUserDataMgr::GetInstance().GetDemoBalance(), "800.00");
}

// Fewer suggested amounts than buttons: the buttons without one stay hidden, and a command from
// one of them chooses nothing.
TEST_F(QuickWindow, TopUpButtonsWithoutASuggestedAmountStayHiddenAndDoNothing) {
  WithState([](broker::BrokerState& s) { s.demoTopUpChoices = {100, 150}; });
  XQuickTradeWnd& quick = OpenQuick();
  auto* account = quick.FindChildByName2<kit::SComboBox>("cb_acct");
  bool checked = false;
  WhenOpen<XAddDemoAmountDlg>([&](XAddDemoAmountDlg& dlg) {
    ASSERT_TRUE(PumpUntil([&] { return dlg.FindChildByName("btn_am2")->IsVisible(); }));
    kit::SWindow* third = dlg.FindChildByName("btn_am3");
    EXPECT_FALSE(third->IsVisible()) << "a button with no amount is offered";
    third->FireCommand();
    driver_->PumpUntilIdle();
    EXPECT_EQ(dlg.FindChildByName("edit_amount")->GetWindowText(), L"") << "an amount past the list was chosen";
    driver_->Click(dlg.FindChildByName("btn_am2"));
    driver_->PumpUntilIdle();
    EXPECT_EQ(dlg.FindChildByName("edit_amount")->GetWindowText(), L"150");
    checked = true;
    dlg.EndDialog(8);
  });
  driver_->Click(Find(quick, "wnd_cb"));
  driver_->Click(account->GetListView()->GetItemPanel(1)->FindChildByName("btn_op"));
  StopWaiting();
  EXPECT_TRUE(checked) << "the top-up dialog did not open";
  double balance = 0;
  WithState([&](broker::BrokerState& s) { balance = s.demoBalance; });
  EXPECT_EQ(balance, 800) << "nothing was added";
}

// The introduction of the demo account shows once per user; with "try it" the order panel comes
// back, otherwise the account guide follows.
TEST_F(QuickWindow, TheDemoIntroductionShowsOnceAndTheOrderPanelComesBackWithTryIt) {
  CUserDataMgr::GetInstance().SetUserValue("demo_acct_dlg", "");
  CUserDataMgr::GetInstance().SetUserValue("quick_acct_click", "");
  int shown = 0;
  WhenOpen<XDemoAcctDlg>([&](XDemoAcctDlg& intro) {
    ++shown;
    EXPECT_FALSE(win::IsWindowVisible(Panel().GetHwnd())) << "the panel steps aside";
    driver_->Click(ShownButton(intro.GetRoot(), 1));
  });
  XQuickTradeWnd& quick = OpenQuick();
  ASSERT_TRUE(PumpUntil([&] { return shown == 1; }));
  StopWaiting();
  EXPECT_TRUE(win::IsWindowVisible(Panel().GetHwnd()));
  EXPECT_EQ(CUserDataMgr::GetInstance().GetUserValue("demo_acct_dlg"), "1");
  auto* guide = quick.FindChildByName2<SGuild>("acct_wnd_guild");
  ASSERT_NE(guide, nullptr);
  EXPECT_FALSE(guide->IsGuideVisible()) << "who tried the demo needs no account guide";

  // Shown again: no introduction, but the account guide the trader has not dealt with yet.
  quick.ShowWindow(win::SW_HIDE);
  quick.ShowWindow(win::SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return guide->IsGuideVisible(); }));
  EXPECT_EQ(shown, 1);
  driver_->Click(Find(quick, "wnd_cb"));
  EXPECT_FALSE(guide->IsGuideVisible()) << "opening the accounts deals with the guide";
  EXPECT_EQ(CUserDataMgr::GetInstance().GetUserValue("quick_acct_click"), "1");
}

// Put off with "not now", the introduction leaves the order panel where it was, and the account
// guide follows: the page's trading is never hidden behind a notice the trader declined.
TEST_F(QuickWindow, TheDemoIntroductionPutOffLeavesTheOrderPanelAndShowsTheAccountGuide) {
  CUserDataMgr::GetInstance().SetUserValue("demo_acct_dlg", "");
  CUserDataMgr::GetInstance().SetUserValue("quick_acct_click", "");
  int shown = 0;
  WhenOpen<XDemoAcctDlg>([&](XDemoAcctDlg& intro) {
    ++shown;
    driver_->Click(ShownButton(intro.GetRoot(), 2));
  });
  XQuickTradeWnd& quick = OpenQuick();
  ASSERT_TRUE(PumpUntil([&] { return shown == 1; }));
  StopWaiting();
  auto* guide = quick.FindChildByName2<SGuild>("acct_wnd_guild");
  ASSERT_NE(guide, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return guide->IsGuideVisible(); }));
  EXPECT_TRUE(win::IsWindowVisible(Panel().GetHwnd())) << "the order panel stayed hidden";
  EXPECT_EQ(CUserDataMgr::GetInstance().GetUserValue("demo_acct_dlg"), "1");
}

// Every product row is reachable from the keyboard, from the first to the last, through the page
// and through the chart; the page acts on its own product choices only.
TEST_F(QuickWindow, TheKeyboardReachesEveryProductAndOnlyThePagesOwnChoiceSelects) {
  XQuickTradeWnd& quick = OpenQuick();
  auto* list = quick.FindChildByName2<kit::SMCListView>("lv_quick_trade");
  const int count = list->GetCount();
  list->SetSel(count - 3, true);
  driver_->PumpUntilIdle();
  struct Key {
    win::UINT msg;
    unsigned vk;
    int row;
  };
  const Key keys[] = {
      {win::WM_KEYDOWN, win::VK_DOWN, count - 2},
      {chart::WM_CHART_UNHANDLED_KEY, win::VK_NEXT, count - 1},
      {win::WM_KEYDOWN, win::VK_DOWN, count - 1},
      {win::WM_KEYDOWN, win::VK_PRIOR, count - 2},
      {chart::WM_CHART_UNHANDLED_KEY, win::VK_UP, count - 3},
  };
  for (const Key& k : keys) {
    win::SendMessage(quick.GetHwnd(), k.msg, k.vk, 0);
    driver_->PumpUntilIdle();
    EXPECT_EQ(list->GetSel(), k.row) << k.vk;
  }
  ASSERT_TRUE(PumpUntil([&] { return quick.GetGoods() == CTradeCatalogMgr::Instance().GetQuickProducts()[static_cast<size_t>(count - 3)].goods; }))
      << "the row chosen by key is the instrument shown";
  list->SetSel(0, true);
  driver_->PumpUntilIdle();
  win::SendMessage(quick.GetHwnd(), win::WM_KEYDOWN, win::VK_UP, 0);
  EXPECT_EQ(list->GetSel(), 0);

  IGoods* gold = Goods("XAUUSD");
  ASSERT_TRUE(PumpUntil([&] { return quick.GetGoods() == Goods("EURUSD"); }));
  for (win::LPARAM source : {0, 1, 999}) {
    win::SendMessage(quick.GetHwnd(), WM_SELECT_SYMBOL, static_cast<win::WPARAM>(gold->GetId()), source);
    EXPECT_EQ(quick.GetGoods(), Goods("EURUSD")) << source;
  }
  win::SendMessage(quick.GetHwnd(), WM_SELECT_SYMBOL, static_cast<win::WPARAM>(gold->GetId()), 100);
  EXPECT_EQ(quick.GetGoods(), gold);
  EXPECT_EQ(list->GetSel(), 1) << "the list marks the product shown";
  EXPECT_EQ(Panel().GetProduct().contract, "XAUUSD");
  EXPECT_EQ(Text(quick, "x_kline_code"), L"XAUUSD");
}

// The badges count the quick positions of the account shown: a number up to 9, then "9+"; a
// product without any shows its trading state and does nothing when clicked.
TEST_F(QuickWindow, BadgesCountThePositionsOfTheAccountShown) {
  Hold("EURUSD", 12, true);
  Hold("XAUUSD", 3, true);
  Hold("XAUUSD", 2, false);
  XQuickTradeWnd& quick = OpenQuick();
  ReloadHoldings();
  kit::SWindow* euro = ProductRow(0)->FindChildByName("btn_op");
  kit::SWindow* gold = ProductRow(1)->FindChildByName("btn_op");
  kit::SWindow* gas = ProductRow(7)->FindChildByName("btn_op");
  EXPECT_EQ(euro->GetWindowText(), L"9+");
  EXPECT_EQ(euro->GetAttribute("skin"), "skn_num_bg");
  EXPECT_EQ(gold->GetWindowText(), L"3");
  EXPECT_EQ(gas->GetWindowText(), L"");
  EXPECT_EQ(gas->GetAttribute("skin"), "skn_icon_trade_no") << "closed for quick trading";
  EXPECT_EQ(ProductRow(2)->FindChildByName("btn_op")->GetAttribute("skin"), "skn_icon_trade");
  EXPECT_EQ(Text(quick, "x_kline_p_num"), L"9+");
  EXPECT_TRUE(Shown("x_kline_p_num"));
  // The tab over the list, here and in the pop-up history, counts the rows the list shows.
  kit::SWindow* tab = Find(quick, "panel_quick_bill")->FindChildByID(101);
  kit::SWindow* popTab = quick.GetPopHistory().FindChildByName("panel_tab_bill")->FindChildByID(101);
  EXPECT_EQ(Positions()->Rows().size(), 15u);
  EXPECT_EQ(tab->GetWindowText(), popup_ui::Tr(L"3_36") + L" (15)");
  EXPECT_EQ(popTab->GetWindowText(), popup_ui::Tr(L"3_36") + L" (15)");

  // Another account, and no change of the positions: every count follows the choice at once.
  ChooseAccount(false);
  euro = ProductRow(0)->FindChildByName("btn_op");  // the rows are bound again
  gold = ProductRow(1)->FindChildByName("btn_op");
  EXPECT_EQ(gold->GetWindowText(), L"2");
  EXPECT_EQ(euro->GetWindowText(), L"");
  EXPECT_FALSE(Shown("x_kline_p_num")) << "no real position on the instrument shown";
  EXPECT_EQ(Positions()->Rows().size(), 2u);
  EXPECT_EQ(tab->GetWindowText(), popup_ui::Tr(L"3_36") + L" (2)") << "a count over the other account's rows";
  EXPECT_EQ(popTab->GetWindowText(), popup_ui::Tr(L"3_36") + L" (2)");

  broadcast_.clear();
  driver_->Click(euro);
  driver_->Click(gold);
  EXPECT_EQ(broadcast_, (std::vector<std::pair<win::UINT, win::WPARAM>>{
                            {WM_QUICK_SYMBOL_SELECTED, static_cast<win::WPARAM>(Goods("XAUUSD")->GetId())}}))
      << "only a badge that counts positions shows them";
  EXPECT_EQ(Positions()->SymbolFilter(), "XAUUSD");
}

TEST_F(QuickWindow, TheInformationButtonsOpenTheirPages) {
  QuickTradeShell::Get().webRoot = "https://www.example.test";
  XQuickTradeWnd& quick = OpenQuick();
  driver_->Click(Find(quick, "btn_info"));
  driver_->Click(Find(quick, "wnd_protecet"));
  ASSERT_EQ(pages_.size(), 2u);
  EXPECT_EQ(pages_[0].second, "https://www.example.test/tovrapcstatic/pc_rule/quick_rules.html");
  EXPECT_EQ(pages_[0].first, kit::SApplication::Get().Translate(L"13_25"));
  EXPECT_NE(pages_[1].second.find("/activity/withdraw/banner/Asset_guarantee.html"), std::string::npos);
}

// A hidden page drops the replies still under way; shown again it asks everything anew.
TEST_F(QuickWindow, HidingDropsTheRepliesUnderWayAndShowingAsksAgain) {
  XQuickTradeWnd& quick = OpenQuick();
  relay_->Hold("/api/option/product/list");
  quick.ShowWindow(win::SW_HIDE);
  quick.ShowWindow(win::SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return relay_->Held() == 1; }));
  const int products = relay_->Count("/api/option/product/list");
  quick.ShowWindow(win::SW_HIDE);
  EXPECT_FALSE(win::IsWindowVisible(Panel().GetHwnd())) << "the order panel hides with the page";
  WithState([](broker::BrokerState& s) { s.cannedData["/api/option/product/list"] = Json::Value(Json::arrayValue); });
  relay_->Release(1);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(quick.FindChildByName2<kit::SMCListView>("lv_quick_trade")->GetCount(), 8)
      << "the empty list of a dropped reply was not taken";
  relay_->Hold("");
  quick.ShowWindow(win::SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return relay_->Count("/api/option/product/list") == products + 1; }));
  EXPECT_TRUE(win::IsWindowVisible(Panel().GetHwnd()));
}

// A product chosen again and again subscribes its quotes once: the channel's callbacks do not
// grow with the trader's clicks.
TEST_F(QuickWindow, SwitchingProductsDoesNotGrowTheQuoteSubscriptions) {
  OpenQuick();
  ChooseProduct("XAUUSD");
  ChooseProduct("EURUSD");
  // Counted once the chart's bars are in: the chart subscribes when they come.
  ASSERT_TRUE(Settle());
  const size_t euro = XNetClient::GetInstance().SubscriberCount("EURUSD");
  const size_t gold = XNetClient::GetInstance().SubscriberCount("XAUUSD");
  for (int i = 0; i < 5; ++i) {
    ChooseProduct("XAUUSD");
    ChooseProduct("EURUSD");
  }
  ASSERT_TRUE(Settle());
  EXPECT_EQ(XNetClient::GetInstance().SubscriberCount("EURUSD"), euro);
  EXPECT_EQ(XNetClient::GetInstance().SubscriberCount("XAUUSD"), gold);
}

TEST_F(QuickWindow, TheOrderPanelLeavesTheBroadcastsWithItsWindow) {
  OpenQuick();
  const win::HWND panel = Panel().GetHwnd();
  EXPECT_TRUE(registered_.count(panel));
  quick_.reset();
  EXPECT_FALSE(registered_.count(panel)) << "a handle used again must not receive what was meant for the panel";
}

}  // namespace
}  // namespace quicktest
