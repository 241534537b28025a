// The payment dialog against the stand-in: the channels it lists, a payment through the chosen
// channel finished on the stand-in's payment page, and every way the payment cannot go ahead.
#include <httplib.h>

#include <optional>

#include "WalletTestEnv.h"
#include "base/UserDataMgr.h"
#include "ctrls/XMsgBox.h"
#include "platform/web/HeadlessWebView.h"
#include "ctrls/PopupUi.h"
#include "wallet/XPayDlg.h"
#include "web/SMBWebView.h"
#include "web/WebShell.h"
#include "tests/support/ChangeFaults.h"
#include "tests/support/WaitLimit.h"

namespace wallettest {
namespace {

Json::Value Package(const char* packageId = "PKG-W-100", const char* amount = "100") {
  Json::Value p;
  p["amount"] = amount;
  p["packageId"] = packageId;
  p["rechargeSource"] = "10";
  return p;
}

class PayDialogTest : public WalletEnv {
 protected:
  void SetUp() override {
    WalletEnv::SetUp();
    Json::Value config;
    config["currency"] = "USD";
    config["aboutYouStatus"] = 1;
    Store().SetRechargeConfig(config);
  }
  static kit::SListViewBase* Channels(XPayDlg& dlg) { return dlg.FindChildByName2<kit::SListViewBase>("lv_pay_channel"); }
  // The first step of nearly every run here. Rows, buttons and the selection mean nothing until
  // the loading pane has gone, so later steps may touch them only after this one.
  Step ChannelsShown(XPayDlg& dlg) {
    return Until([&dlg] { return !Visible(dlg, "wnd_loading"); });
  }
  // Copies the list out of the broker's state, so a test compares a snapshot and has to call again
  // to see a changed status.
  std::vector<broker::BrokerState::Payment> Payments() {
    std::vector<broker::BrokerState::Payment> list;
    Server([&](broker::BrokerState& s) { list = s.payments; });
    return list;
  }
  // Answers the message box a step is about to open with the button id.
  void AnswerBox(int button, std::wstring* content = nullptr) {
    // Registers the answer ahead of time, so it must be called before the action that opens the
    // box. The text is read before EndDialog, while the box still exists, and the string passed in
    // must outlive the box.
    WhenOpen<XMsgBox>([button, content](XMsgBox* box) {
      if (content) *content = box->FindChildByName("msgContent")->GetWindowText();
      box->EndDialog(button);
    });
  }
};

// Three channels show as two rows and a "load more" button; a click brings the third row and hides
// the button. With two there is nothing more to load, and with none the pay button is disabled and
// the "no channel" label appears.
TEST_F(PayDialogTest, TwoChannelsShowUntilTheTraderAsksForAll) {
  struct Case {
    const char* name;
    const char* channels;
    int rowsFirst;
    bool more;
    bool payable;
  };
  const Case cases[] = {
      {"three", R"([{"payName":"Card","prompt":"a","methodId":"1"},{"payName":"Transfer","prompt":"b","methodId":"2"},
                   {"payName":"Wallet","prompt":"c","methodId":"3"}])", 2, true, true},
      {"two", R"([{"payName":"Card","prompt":"a","methodId":"1"},{"payName":"Transfer","prompt":"b","methodId":"2"}])", 2,
       false, true},
      {"none", "[]", 0, false, false},
  };
  for (const Case& c : cases) {
    // The answer must be in place before the dialog runs, because it asks for its channels as it
    // opens.
    Can("/api/recharge/type/list", c.channels);
    XPayDlg dlg(Json::Value(), Package());
    RunModal(dlg, {ChannelsShown(dlg), Do([&] {
                     EXPECT_EQ(Channels(dlg)->GetCount(), c.rowsFirst) << c.name;
                     EXPECT_EQ(Visible(dlg, "bt_load_more"), c.more) << c.name;
                     EXPECT_EQ(Enabled(dlg, "bt_ok"), c.payable) << c.name;
                     EXPECT_EQ(Visible(dlg, "lb_no_channel"), !c.payable) << c.name;
                     if (c.more) driver_->Click(dlg.FindChildByName("bt_load_more"));
                   }),
                   Do([&] {
                     EXPECT_EQ(Channels(dlg)->GetCount(), c.more ? 3 : c.rowsFirst) << c.name;
                     EXPECT_FALSE(Visible(dlg, "bt_load_more")) << c.name;
                     dlg.EndDialog(2);
                   })});
  }
}

// The amount paid is written as money is everywhere: dollars with cents, another currency's
// amount with its code.
TEST_F(PayDialogTest, TheAmountIsWrittenAsMoneyIsEverywhere) {
  struct Case {
    const char* amount;
    const char* currency;  // null: the package names none
    const wchar_t* shown;
  };
  // The middle row leaves the currency out of the package, and its amount still appears in
  // dollars, padded to cents: 12.5 becomes $12.50.
  for (const Case& c : {Case{"100", "USD", L"$100.00"}, Case{"12.5", nullptr, L"$12.50"},
                        Case{"100", "EUR", L"100.00 EUR"}}) {
    Json::Value package = Package("PKG-W-100", c.amount);
    if (c.currency) package["currency"] = c.currency;
    XPayDlg dlg(Json::Value(), package);
    RunModal(dlg, {ChannelsShown(dlg), Do([&] {
                     EXPECT_EQ(Text(dlg, "lb_amount"), c.shown) << c.amount;
                     dlg.EndDialog(2);
                   })});
  }
}

// Follows one payment from the chosen row to the booked deposit. No step closes the dialog: the
// reply to the payment request ends it with 8, so a reply that never came would leave the run
// without its result.
TEST_F(PayDialogTest, APaymentGoesThroughTheChosenChannelAndItsPageReportsTheResult) {
  XPayDlg dlg(Json::Value(), Package());
  const win::INT_PTR result = RunModal(
      dlg, {ChannelsShown(dlg), Do([&] {
              auto* list = Channels(dlg);
              ASSERT_EQ(list->GetCount(), 2);
              EXPECT_EQ(TextIn(list->GetItemPanel(1), "payName"), L"Bank transfer");
              EXPECT_EQ(Text(dlg, "lb_amount"), L"$100.00") << "money as every window writes it";
              driver_->Click(list->GetItemPanel(1));
            }),
            Do([&] { EXPECT_EQ(Channels(dlg)->GetSel(), 1) << "the trader chose the transfer"; }),
            Click(dlg, "bt_ok"),
            // The request runs on a worker: the dialog keeps answering and pays once.
            Do([&] { EXPECT_FALSE(Enabled(dlg, "bt_ok")) << "a second click would pay twice"; })});
  EXPECT_EQ(result, 8) << "handed over to the payment page";
  const std::vector<broker::BrokerState::Payment> payments = Payments();
  ASSERT_EQ(payments.size(), 1u);
  // The second row was clicked, so its method must be the one sent, not that of the first row.
  EXPECT_EQ(payments[0].methodId, "2");
  EXPECT_EQ(payments[0].amount, "100");
  EXPECT_EQ(payments[0].packageId, "PKG-W-100");
  EXPECT_EQ(payments[0].rechargeSource, "10");
  // The page address travels to the main window as a message, so links_ is filled once the queue
  // has been pumped.
  driver_->PumpUntilIdle();
  ASSERT_EQ(links_.size(), 1u) << "the payment page goes to the main window";
  const std::string page = links_[0];
  EXPECT_EQ(page, broker_->BaseUrl() + "/pay/checkout?id=" + std::to_string(payments[0].id));

  // The trader pays on the stand-in's page: it books the deposit and the package's bonus.
  httplib::Client http("127.0.0.1", broker_->ApiPort());
  // The client already holds host and port, so the base address is cut off and just the path with
  // its query is requested.
  auto checkout = http.Get(page.substr(broker_->BaseUrl().size()));
  ASSERT_TRUE(checkout);
  EXPECT_NE(checkout->body.find("100 USD"), std::string::npos);
  EXPECT_NE(checkout->body.find("Bank transfer"), std::string::npos);
  // Both readings enclose the two requests for the result page, so a second booking would show as
  // a difference of 200 instead of 100. The bonus of 10 is not part of the difference, as it
  // arrives as a voucher.
  double before = 0, after = 0;
  broker_->WithState([&](broker::Market&, broker::Book& book) { before = book.GetFunds().balance; });
  auto done = http.Get("/pay/done?id=" + std::to_string(payments[0].id) + "&result=paid");
  ASSERT_TRUE(done);
  EXPECT_NE(done->body.find("zerkit://mywallet"), std::string::npos) << "the result page leads back to the wallet";
  http.Get("/pay/done?id=" + std::to_string(payments[0].id) + "&result=paid");  // reloaded: booked once
  broker_->WithState([&](broker::Market&, broker::Book& book) { after = book.GetFunds().balance; });
  EXPECT_DOUBLE_EQ(after - before, 100);
  EXPECT_EQ(Payments()[0].status, "paid");
  int bonuses = 0;
  Server([&](broker::BrokerState& s) {
    // Each matching voucher adds 1, so the count also reveals a bonus granted twice by the
    // reloaded result page.
    for (const auto& v : s.creditVouchers) bonuses += v.title == "Deposit bonus" && v.amount == "10";
  });
  EXPECT_EQ(bonuses, 1) << "the package's bonus is a voucher in the wallet";
}

TEST_F(PayDialogTest, PayRefusesWithoutAChosenChannel) {
  XPayDlg dlg(Json::Value(), Package());
  RunModal(dlg, {ChannelsShown(dlg), Do([&] {
                   // The selection has to be cleared on purpose: other tests pay without clicking
                   // a row, so a channel is already selected once the list shows.
                   Channels(dlg)->SetSel(-1);
                   driver_->Click(dlg.FindChildByName("bt_ok"));
                   driver_->PumpUntilIdle();
                   EXPECT_FALSE(dlg.Paying());
                   dlg.EndDialog(2);
                 })});
  EXPECT_EQ(Calls("/api/recharge/pay"), 0) << "nothing was asked without a channel";
}

// The reply's code decides what follows. Taking the offered step posts the matching message and
// keeps the dialog open; declining the document goes on to the payment page and ends the dialog
// with 8. Code "0" shows no box and opens its page at once.
TEST_F(PayDialogTest, EachReasonNotToPayIsExplained) {
  struct Case {
    const char* name;
    std::string code, message, url;
    int answer;  // the trader's button in the explaining box; 0: no box
    // -2 is a marker of this table, not a dialog result: the dialog stays open after the box, and
    // the test then closes it itself with 2.
    win::INT_PTR result;
    win::UINT posted;  // what the main window is sent, 0 for nothing
    std::vector<std::string> links;
    std::vector<std::string> documents;
  };
  const std::string page = "https://pay.elsewhere.example/checkout?order=7";
  const Case cases[] = {
      {"the document first, taken", "80004", "Complete your account first", "", win::IDOK, -2, WM_OPEN_PROFILE_DOCUMENT, {},
       {""}},
      {"the document first, declined", "80004", "Complete your account first", page, win::IDCANCEL, 8, WM_OPEN_LINK,
       {page}, {}},
      {"verification, taken", "80012", "Verify your card", "", win::IDOK, -2, WM_OPEN_PROFILE_DOCUMENT, {}, {""}},
      {"the help page", "80007", "Ask our support", "", win::IDOK, -2, WM_OPEN_HELP_PAGE, {}, {}},
      {"a step of the deposit page", "80020", "One more step", "deposit?step=2&note=a b", win::IDOK, -2,
       WM_OPEN_PROFILE_DOCUMENT, {}, {"deposit?step=2&note=a b"}},
      {"an in-app page after payment", "0", "", "zerkit://mywallet", 0, 8, WM_OPEN_LINK, {"mywallet"}, {}},
  };
  for (const Case& c : cases) {
    Server([&](broker::BrokerState& s) {
      s.payCode = c.code;
      s.payMessage = c.message;
      s.payUrl = c.url;
    });
    // The recorders collect across rows, so they are emptied before each one; otherwise the count
    // of 1 and the exact lists below would include earlier rows.
    ClearMessages();
    links_.clear();
    documentUrls_.clear();
    std::wstring explained;
    // A row without a box counts as answered from the start.
    bool answered = c.answer == 0;
    XPayDlg dlg(Json::Value(), Package());
    // The answer is registered within the step, just before the click, and only for rows that
    // expect a box.
    std::vector<Step> steps = {ChannelsShown(dlg), Do([&] {
                                 if (c.answer)
                                   WhenOpen<XMsgBox>([&](XMsgBox* box) {
                                     explained = box->FindChildByName("msgContent")->GetWindowText();
                                     answered = true;
                                     box->EndDialog(c.answer);
                                   });
                                 driver_->Click(dlg.FindChildByName("bt_ok"));
                               })};
    // The close waits for both the answered box and the end of the request. Rows expecting 8 get
    // no such step, because there the dialog must end by itself.
    if (c.result == -2)  // the dialog stays open after the explanation
      steps.insert(steps.end(), {Until([&] { return answered && !dlg.Paying(); }), Do([&] { dlg.EndDialog(2); })});
    const win::INT_PTR result = RunModal(dlg, steps);
    // The messages for the main window are still queued when the dialog returns; pumping delivers
    // them to the recorders checked below.
    driver_->PumpUntilIdle();
    EXPECT_EQ(result, c.result == -2 ? 2 : c.result) << c.name;
    if (c.answer) {
      EXPECT_EQ(explained, kit::Utf8ToW(c.message)) << c.name;
    }
    EXPECT_EQ(PostedCount(c.posted), 1) << c.name;
    EXPECT_EQ(links_, c.links) << c.name;
    EXPECT_EQ(documentUrls_, c.documents) << c.name;
  }
}

// Three endings: an ended offer closes the dialog with 8 but opens no page, a failed request shows
// a box and leaves the dialog usable, and a failed channel list ends it with 1.
TEST_F(PayDialogTest, AnEndedOfferOrAFailedRequestIsTold) {
  Server([](broker::BrokerState& s) { s.payCode = "80043"; });
  XPayDlg ended(Json::Value(), Package());
  EXPECT_EQ(RunModal(ended, {ChannelsShown(ended), Click(ended, "bt_ok")}), 8) << "the offer has ended";
  EXPECT_TRUE(links_.empty());

  Server([](broker::BrokerState& s) { s.payCode.clear(); });
  XPayDlg failed(Json::Value(), Package());
  std::wstring told;
  RunModal(failed, {ChannelsShown(failed), Do([&] {
                      // Set only after the channels have loaded, because the status applies to
                      // every call and would make the channel request fail first.
                      FailWith(503);
                      AnswerBox(win::IDOK, &told);
                      driver_->Click(failed.FindChildByName("bt_ok"));
                    }),
                    Until([&] { return !failed.Paying() && !told.empty(); }), Do([&] {
                      Behave();
                      EXPECT_TRUE(Enabled(failed, "bt_ok")) << "the trader may try again";
                      failed.EndDialog(2);
                    })});
  EXPECT_FALSE(told.empty());

  // Channels that cannot be loaded end the dialog with 1 and say why.
  Json::Value config;
  config["currency"] = "XYZ";  // a currency the stand-in refuses
  Store().SetRechargeConfig(config);
  std::wstring why;
  // The failure comes while the dialog loads, before a step could act, so the answer is registered
  // ahead of the run and the run has no steps.
  AnswerBox(win::IDOK, &why);
  XPayDlg noChannels(Json::Value(), Package());
  EXPECT_EQ(RunModal(noChannels, {}), 1);
  driver_->PumpUntilIdle();
  EXPECT_EQ(why, L"Recharge is not available in this currency.");
}

// No list shows a payment page: a request whose reply is lost is told as one that may have opened
// a page, never as a failure, and the next click starts another only on the trader's word. The
// stand-in books exactly the payments the trader started.
TEST_F(PayDialogTest, APaymentWhoseReplyIsLostIsToldAndAnotherStartsOnlyOnTheTradersWord) {
  constexpr char kPay[] = "/api/recharge/pay";
  // An optional, so that one step can begin the slowdown and a later one can end it with reset
  // while the dialog is still running.
  std::optional<SlowChange> slow;
  std::wstring told, asked;
  XPayDlg dlg(Json::Value(), Package());
  const win::INT_PTR result = RunModal(
      dlg, {ChannelsShown(dlg), Do([&] {
              slow.emplace(*broker_, kPay);
              driver_->Click(dlg.FindChildByName("bt_ok"));
            }),
            Do([&] {
              ASSERT_TRUE(teststandin::PumpUntil([this] { driver_->PumpUntilIdle(); },
                                                 [&] { return Payments().size() == 1; }, dravik_test::WaitLimit()));
              // Registered before the time-out is passed, since the box that reports the lost
              // reply opens as a result of it.
              AnswerBox(win::IDOK, &told);
              SlowChange::PastTimeOut();
            }),
            // The box answered is still on the stack until its loop unwinds; the dialog takes
            // clicks only once it is gone.
            Until([&] { return !dlg.Paying() && !told.empty() && !OpenHost<XMsgBox>(); }), Do([&] {
              // Ends the slowdown before the next click, so that a second request can get its
              // reply.
              slow.reset();
              EXPECT_TRUE(Enabled(dlg, "bt_ok"));
              // Declining the question must leave the count of requests at 1. The next step
              // agrees, and just that click sends the second request.
              AnswerBox(win::IDCANCEL, &asked);
              driver_->Click(dlg.FindChildByName("bt_ok"));
            }),
            Until([&] { return !asked.empty() && !OpenHost<XMsgBox>(); }), Do([&] {
              EXPECT_EQ(asked, kit::SApplication::Get().Translate(L"wallet_pay_again"));
              EXPECT_FALSE(dlg.Paying()) << "declined: nothing more was asked";
              EXPECT_EQ(Calls(kPay), 1);
              AnswerBox(win::IDOK);
              driver_->Click(dlg.FindChildByName("bt_ok"));
            })});
  EXPECT_EQ(result, 8) << "the second request was answered: handed over to its payment page";
  EXPECT_EQ(told, kit::SApplication::Get().Translate(L"wallet_pay_unconfirmed"));
  EXPECT_EQ(Calls(kPay), 2) << "each request sent once";
  const std::vector<broker::BrokerState::Payment> payments = Payments();
  ASSERT_EQ(payments.size(), 2u);
  for (const auto& p : payments) EXPECT_EQ(p.status, "pending") << "nothing is paid before its page";
  driver_->PumpUntilIdle();
  // One page opens, that of the second payment. The page of the first was named in the lost reply,
  // so it must not turn up later.
  EXPECT_EQ(links_, std::vector<std::string>{broker_->BaseUrl() + "/pay/checkout?id=" + std::to_string(payments[1].id)});
}

// Code 80030 opens the page in the app's own web dialog, where the common query is appended to its
// address. The language goes to both pages, the token just to the one whose host lies under the
// listed domain; a subdomain counts as part of it.
TEST_F(PayDialogTest, APageOfTheServersOwnCarriesTheTradersTokenOnlyOnTheBrokersHosts) {
  WebShell& shell = WebShell::Get();
  shell.commonQuery = [] { return XHttpClient::GetInstance().GetCommonQuery(); };
  shell.tokenHosts = {"dravik.example"};
  struct Case {
    const char* url;
    bool token;
  };
  const Case cases[] = {{"https://pay.elsewhere.example/card?o=1", false}, {"https://www.dravik.example/card?o=1", true}};
  for (const Case& c : cases) {
    Server([&](broker::BrokerState& s) {
      s.payCode = "80030";
      s.payMessage = "Pay on our partner's page";
      s.payUrl = c.url;
    });
    XPayDlg dlg(Json::Value(), Package());
    AnswerBox(win::IDOK);
    // The payment dialog stays open behind the web dialog, so the test waits for that one to
    // appear and then closes the payment dialog itself.
    RunModal(dlg, {ChannelsShown(dlg), Click(dlg, "bt_ok"), Until([&] { return OpenWebDialogCount() == 1; }),
                   Do([&] { dlg.EndDialog(2); })});
    driver_->PumpUntilIdle();
    std::string loaded;
    // Searches the loads of every web view for an address that starts with the row's own. Equality
    // would not match, because query parameters have been added at the end.
    for (web::HeadlessWebView* view : web::HeadlessWebView::All())
      for (const std::string& u : view->Loads())
        if (u.rfind(c.url, 0) == 0) loaded = u;
    // Stops here when the page never loaded; otherwise the row expecting no token would pass on an
    // empty address.
    ASSERT_FALSE(loaded.empty()) << c.url;
    EXPECT_EQ(loaded.find("tradeToken=") != std::string::npos, c.token) << loaded;
    EXPECT_EQ(loaded.find("language=") != std::string::npos, true) << loaded;
    // The next row waits for exactly one open web dialog, so this one must be gone first.
    CloseAllWebDialogs();
    driver_->PumpUntilIdle();
  }
  // The shell is shared by the whole process, so the query hook is taken off again before other
  // tests use it.
  shell.commonQuery = nullptr;
}

}  // namespace
}  // namespace wallettest
