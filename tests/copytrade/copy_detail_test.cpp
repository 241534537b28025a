// A copy order in the trader detail dialog (its reason translated on demand, the copy that
// follows), the reason dialog of an order published for copying (sent without holding the trader
// up, refusals told), the K-line pop-up of an order, and the card texts that the list and the
// detail share.
#include <algorithm>

#include "copytrade/CopyOrderCard.h"
#include "copytrade/XChartPopWnd.h"
#include "copytrade/XCopyDetailDlg.h"
#include "copytrade/XCopyReasonDlg.h"
#include "ctrls/XTipsWnd.h"
#include "chart/BlockKLine.h"
#include "chart/ChartKLineContext.h"
#include "chartwnd/ChartWndApi.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/kit/controls/STileView.h"
#include "tests/copytrade/CopyTradeEnv.h"
#include "tests/support/ChangeFaults.h"
#include "trade/XCopyTradeDlg.h"

namespace {

using copytest::kList;
using namespace std::chrono_literals;

constexpr char kTranslate[] = "/api/translate/google";
constexpr char kReason[] = "/api/trade/copyorder/update/reason";

// Fixture for the detail dialog, the reason dialog, the chart pop-up and the card texts. Dialogs
// that a test opens itself are checked in a straight line, while those that run their own loop are
// served by When actions registered before the call that opens them.
class CopyDetailTest : public copytest::CopyTradeEnv {
 protected:
  // The record of the stand-in's order, as a list reply carries it.
  JsonRecord Record(int64_t orderId) {
    // Asks for a single page of 60 records and waits for the reply in place. An order that is not
    // on it leaves the record as constructed, so a test should check the id first. Each record has
    // two numbers: orderId finds it, and id is what the detail dialog reports as open.
    Json::Value filter;
    filter["pageSize"] = "60";
    const Json::Value data = XHttpClient::GetInstance().PostToServer(kList, filter, 0).GetData();
    JsonRecord r;
    for (const Json::Value& v : data["list"])
      if (v["orderId"].asInt64() == orderId) {
        r.value = v;
        r.id = v["id"].asInt64();
      }
    return r;
  }
  static std::wstring Text(kit::SHostWnd& host, const char* name) {
    kit::SWindow* w = host.FindChildByName(name);
    // A control that is not there yields a text no label is expected to have, so the comparison
    // fails with a readable message instead of a crash on null.
    return w ? w->GetWindowText() : L"<missing>";
  }
};

TEST_F(CopyDetailTest, TheReasonIsTranslatedOnceAndTheListsRefreshKeepsTheTranslation) {
  const JsonRecord spanish = Record(9000000000LL);
  ASSERT_NE(spanish.id, 0);
  // Set before the dialog opens, because the language asked for in the translation comes from this
  // setting: "en-US" is sent as "en".
  Store().SetLanguage("en-US");
  XCopyDetailDlg dlg;
  // A static call that is not told which dialog it is for, so the tests keep to one detail dialog
  // at a time and destroy it before the next is fed.
  XCopyDetailDlg::UpdateOpen(spanish);
  EXPECT_EQ(XCopyDetailDlg::GetOpenId(), spanish.id);
  ASSERT_NE(driver_->Open(dlg, main_), nullptr);
  EXPECT_EQ(Text(dlg, "lb_name"), L"Nadia Ferro");
  EXPECT_EQ(Text(dlg, "lb_code"), L"EURUSD");
  EXPECT_EQ(Text(dlg, "lb_option"), L"Ruptura del soporte en H4; objetivo en el mínimo semanal.");
  EXPECT_EQ(Text(dlg, "lb_vol"), L"0.10 lot");
  EXPECT_TRUE(dlg.FindChildByName("btn_trans")->IsVisible(true));

  // The pointer over the translate button asks once, in the trader's language.
  for (int i = 0; i < 2; ++i) {
    // The second pass moves to the same button once the translation is there; the count of 1 below
    // shows that it sent no further request.
    driver_->MoveTo(dlg.FindChildByName("btn_trans"));
    Settle();
  }
  EXPECT_EQ(relay_->Count(kTranslate), 1);
  EXPECT_EQ(relay_->Last(kTranslate)["target"], "en");
  EXPECT_EQ(Text(dlg, "lb_option"), L"Support broke on H4; the target is the weekly low.");

  // A fresher record from the list: prices change, the translation stays.
  JsonRecord fresher = spanish;
  // The copy still carries the Spanish reason, as a list refresh would, so the dialog must take
  // the new price without putting the untranslated text back.
  fresher.value["currentPrice"] = "1.23456";
  XCopyDetailDlg::UpdateOpen(fresher);
  EXPECT_EQ(Text(dlg, "lb_cur_price"), L"1.23456");
  EXPECT_EQ(Text(dlg, "lb_option"), L"Support broke on H4; the target is the weekly low.");
  dlg.DestroyWindow();

  // Without a reason: a disabled note and nothing to translate.
  XCopyDetailDlg none;
  XCopyDetailDlg::UpdateOpen(Record(9000000001LL));
  ASSERT_NE(driver_->Open(none, main_), nullptr);
  EXPECT_EQ(Text(none, "lb_option"), L"The trader gave no reason.");
  EXPECT_TRUE(none.FindChildByName("lb_option")->IsDisabled());
  EXPECT_FALSE(none.FindChildByName("btn_trans")->IsVisible(true));
  none.DestroyWindow();
}

TEST_F(CopyDetailTest, CopyFromTheDetailOpensTheCopyDialogForThatOrder) {
  XCopyTradeWnd list;
  ASSERT_NE(list.Create(main_, win::WS_POPUP | win::WS_CLIPCHILDREN, 0, 0, 0, 1000, 560), nullptr);
  win::SendMessage(list.GetHwnd(), win::WM_INITDIALOG, 0, 0);
  win::ShowWindow(list.GetHwnd(), win::SW_SHOW);
  Settle();
  auto* tiles = list.FindChildByName2<kit::STileView>("tvCopyList");
  int kenji = -1;  // Kenji Hara's GBPUSD buy
  JsonRecord card;
  // GetAt returns false past the last record and so ends the search. If the order is not in the
  // list, kenji stays at -1 and the assertion below stops the test.
  for (int i = 0; kenji < 0 && list.Records().GetAt(static_cast<size_t>(i), card); ++i)
    if (card.GetInt64("orderId") == 9000000001LL) kenji = i;
  ASSERT_GE(kenji, 0);
  ASSERT_NE(tiles->GetItemPanel(kenji), nullptr);
  bool detailed = false, copied = false;
  // Registered before the click on the tile, because the detail runs in a modal loop and has to be
  // answered from inside it. The actions write to local variables by reference, so they must have
  // run before the test ends.
  When([] { return OpenHost<XCopyDetailDlg>() != nullptr; }, [&] {
    detailed = true;
    XCopyDetailDlg* dlg = OpenHost<XCopyDetailDlg>();
    EXPECT_EQ(Text(*dlg, "lb_name"), L"Kenji Hara");
    driver_->Click(dlg->FindChildByName("btn_copy"));
    // The wait for the copy dialog is set up after the click on Copy, which works because that
    // dialog opens once the detail has closed and not inside the click.
    When([] { return OpenHost<XCopyTradeDlg>() != nullptr; }, [&] {
      copied = true;
      // Closes the copy dialog from within its own loop, which lets the tile click and Settle
      // finish.
      OpenHost<XCopyTradeDlg>()->EndDialog(2);
    });
  });
  driver_->Click(tiles->GetItemPanel(kenji)->FindChildByName("wnd_Data"));
  Settle();
  EXPECT_TRUE(detailed);
  EXPECT_TRUE(copied) << "the copy dialog did not follow the detail";
  // With the detail closed, its static record of the open order must be back to 0, or later list
  // refreshes would still look for it.
  EXPECT_EQ(XCopyDetailDlg::GetOpenId(), 0);
  list.DestroyWindow();
}

TEST_F(CopyDetailTest, TheReasonGoesOutWithoutHoldingTheTraderUpAndARefusalIsTold) {
  XCopyReasonDlg dlg;
  // The last argument is the result text; with none given, the credit line must stay hidden.
  dlg.SetOrderInfo(9100000000001ULL, L"Order placed", L"EURUSD @ 1.08500", L"");
  ASSERT_NE(driver_->Open(dlg, main_), nullptr);
  EXPECT_FALSE(dlg.FindChildByName("lb_credit")->IsVisible(true));
  auto* edit = dlg.FindChildByName2<kit::SEdit>("et_copy_reason");
  // An empty reason is stopped in the dialog: the field is marked and the request count stays at
  // 0. Typing then clears the mark.
  driver_->Click(dlg.FindChildByName("bt_ok"));
  EXPECT_TRUE(edit->GetErrorState()) << "an empty reason";
  EXPECT_EQ(relay_->Count(kReason), 0);
  driver_->Type(edit, L"Rupture du support");
  EXPECT_FALSE(edit->GetErrorState());

  // While the broker holds the reply the dialog still answers, and Send cannot go twice.
  relay_->SetAnswer(kReason, [](const Json::Value&) { return copytest::Refusal("20003", "Reasons are closed"); });
  relay_->Hold(kReason);
  driver_->Click(dlg.FindChildByName("bt_ok"));
  // Waits until the reply is really held at the relay, so the checks that follow run while the
  // request is still open.
  ASSERT_TRUE(PumpUntil([&] { return relay_->Held() == 1; }));
  EXPECT_TRUE(dlg.FindChildByName("bt_ok")->IsDisabled());
  // Typing during the wait proves that the send does not block the window's thread. The added "!"
  // is not part of the request, which took its text at the click, as the check of the sent reason
  // shows.
  driver_->Type(edit, L"!");
  EXPECT_EQ(edit->GetWindowText(true), L"Rupture du support!") << "the dialog stopped answering";
  relay_->Release(1);
  Settle();
  EXPECT_TRUE(dlg.FindChildByName("lb_err_text")->IsVisible(true));
  EXPECT_EQ(Text(dlg, "lb_err_text"), L"Reasons are closed");
  // After a refusal Send is enabled again, so the trader can correct the reason and try once more.
  EXPECT_FALSE(dlg.FindChildByName("bt_ok")->IsDisabled());
  EXPECT_EQ(relay_->Last(kReason)["orderId"].asUInt64(), 9100000000001ULL);
  EXPECT_EQ(relay_->Last(kReason)["reason"], "Rupture du support");
  EXPECT_EQ(relay_->Count(kReason), 1);
  dlg.DestroyWindow();

  // Taken: the dialog ends with 1 and the broker keeps the reason.
  relay_->Hold("");
  relay_->SetAnswer(kReason, nullptr);
  int result = 0;
  // Run returns when the dialog ends, so the typing and the click have to be queued before it is
  // called.
  When([] { return OpenHost<XCopyReasonDlg>() != nullptr; }, [this] {
    XCopyReasonDlg* open = OpenHost<XCopyReasonDlg>();
    driver_->Type(open->FindChildByName("et_copy_reason"), L"Breakout");
    driver_->Click(open->FindChildByName("bt_ok"));
  });
  result = XCopyReasonDlg::Run(main_, 9100000000002ULL, L"Order placed", L"", L"+$1.50");
  EXPECT_EQ(result, 1);
  // Reads what the broker stored, not what the relay saw. A missing entry would read as an empty
  // string and fail the comparison.
  broker_->WithApiState([](broker::BrokerState& s) { EXPECT_EQ(s.copyReasons[9100000000002LL], "Breakout"); });
}

// The dialog asks its question in its heading and tells the order once, below it, in every
// language: the broker's "Order placed" stood both as the heading and as the first line.
TEST_F(CopyDetailTest, TheReasonDialogAsksItsQuestionAndTellsTheOrderOnce) {
  // Restores English in its destructor, so an assertion that returns early does not leave later
  // tests in another language.
  struct English {
    ~English() { kit::SApplication::Get().SetLanguage("en"); }
  } restore;
  const struct {
    const char* language;
    const wchar_t* placed;    // the order reply's "msg" in that language
    const wchar_t* question;  // the dialog's heading
  } cases[] = {
      {"en-US", L"Order placed", L"Why this order?"},
      {"de-DE", L"Order platziert", L"Warum diese Order?"},
      {"es-ES", L"Orden enviada", L"¿Por qué esta orden?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_TRUE(kit::SApplication::Get().SetLanguage(c.language));
    XCopyReasonDlg dlg;
    dlg.SetOrderInfo(9100000000001ULL, c.placed, L"EURUSD @ 1.08500", L"");
    ASSERT_NE(driver_->Open(dlg, main_), nullptr);
    std::vector<std::wstring> drawn;
    // Collects each text as it is drawn. Reading the labels would not reveal that two visible
    // controls show the same words, whereas the drawn list holds them twice.
    kit::SetTextDrawObserver([&](kit::IRenderTarget&, const std::wstring& text, const kit::CRect&, const kit::CRect&,
                                 uint32_t, const kit::FontDesc&) { drawn.push_back(text); });
    // Saving a picture makes the dialog draw at once; the picture itself is thrown away.
    kit::TestDriver::SavePng(dlg, "/dev/null");
    // The observer holds a reference to the local list, so it is removed before the list goes out
    // of scope. Left in place, the next drawing would write to a dead object.
    kit::SetTextDrawObserver(nullptr);
    // Exactly one fails both ways: a title drawn twice and a title not drawn at all.
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), std::wstring(c.placed)), 1) << "the order's title, drawn";
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), std::wstring(c.question)), 1) << "the dialog's question, drawn";
    EXPECT_EQ(Text(dlg, "lb_title"), c.question);
    dlg.DestroyWindow();
  }
}

// A reason whose reply is lost is sent once and told as the order read again shows it: not
// taken, the dialog stays with the reason for another try; taken, it ends as on a confirmed send.
TEST_F(CopyDetailTest, AReasonWhoseReplyIsLostIsToldAsTheOrderReadAgainShowsIt) {
  // The trader's own order in the copy lists.
  const uint64_t kOwn = static_cast<uint64_t>(PublishOrder("EURUSD"));
  // PublishOrder returns 0 for a refused order. The order has to exist in the copy lists, because
  // the dialog settles a lost reply by reading it again.
  ASSERT_NE(kOwn, 0u);
  // Reads the reason the broker holds, or an empty string if there is none. It uses find because
  // the subscript operator would add an entry just by looking.
  auto taken = [&] {
    std::string reason;
    broker_->WithApiState([&](broker::BrokerState& s) {
      if (auto it = s.copyReasons.find(static_cast<std::int64_t>(kOwn)); it != s.copyReasons.end()) reason = it->second;
    });
    return reason;
  };
  XCopyReasonDlg dlg;
  dlg.SetOrderInfo(kOwn, L"Order placed", L"EURUSD @ 1.08500", L"");
  ASSERT_NE(driver_->Open(dlg, main_), nullptr);
  driver_->Type(dlg.FindChildByName("et_copy_reason"), L"Breakout");
  {
    // Confined to this block, so the lost call is over before the second attempt sets up its own
    // kind of delay on the same path.
    LostCall lost(*broker_, kReason);
    driver_->Click(dlg.FindChildByName("bt_ok"));
    Settle();
  }
  EXPECT_EQ(relay_->Count(kReason), 1);
  // The first of two messages: until a late arrival can be ruled out the outcome is open, so Send
  // stays disabled and a second copy of the reason cannot go out.
  EXPECT_EQ(Text(dlg, "lb_err_text"), kit::SApplication::Get().Translate(L"change_cannot_tell_yet"));
  EXPECT_TRUE(dlg.FindChildByName("bt_ok")->IsDisabled()) << "sent again while the first may still land";
  // Moves past the point where the first request could still land. After that the order read again
  // is conclusive, and Send may be enabled.
  PastLateArrival();
  ASSERT_TRUE(PumpUntil([&] { return !dlg.FindChildByName("bt_ok")->IsDisabled(); }));
  EXPECT_EQ(Text(dlg, "lb_err_text"),
            L"The reply was lost, and the server shows that it was not carried out. You may try again.");
  EXPECT_EQ(dlg.FindChildByName("et_copy_reason")->GetWindowText(true), L"Breakout") << "the reason is kept";
  // The broker holds no reason, so the message that it was not carried out matches the server's
  // state.
  EXPECT_EQ(taken(), "");
  dlg.DestroyWindow();

  // From here on the change does take hold at the broker, but its reply comes too late for the
  // client.
  SlowChange slow(*broker_, kReason);
  When([] { return OpenHost<XCopyReasonDlg>() != nullptr; }, [&] {
    XCopyReasonDlg* open = OpenHost<XCopyReasonDlg>();
    driver_->Type(open->FindChildByName("et_copy_reason"), L"Breakout");
    driver_->Click(open->FindChildByName("bt_ok"));
    // The time-out is passed after the broker has the reason, not before. Otherwise the order read
    // again might not show it yet, and the test would end up in the not-taken case above.
    When([&] { return taken() == "Breakout"; }, [] { SlowChange::PastTimeOut(); });
  });
  EXPECT_EQ(XCopyReasonDlg::Run(main_, kOwn, L"Order placed", L"", L""), 1) << "taken: the dialog ends";
  // One send from the lost attempt and one from the slow one; an automatic repeat in either would
  // make it 3.
  EXPECT_EQ(relay_->Count(kReason), 2) << "each reason sent once";
  // The dialog has ended by now, so the outcome is told in a separate tip window, which must exist
  // before its text is read.
  ASSERT_NE(XTipsWnd::Current(), nullptr);
  EXPECT_EQ(XTipsWnd::Current()->FindChildByName("msgContent")->GetWindowText(),
            L"The reply came too late, but the server shows that it was carried out.");
}

TEST_F(CopyDetailTest, TheKLinePopupFollowsTheOrderAndKeepsItsPeriod) {
  // Done before the pop-up is created, since its layout needs the chart controls to be known by
  // then.
  chartwnd::RegisterChartControls();
  XChartPopWnd pop;
  ASSERT_TRUE(pop.CreatePopup(main_));
  win::ShowWindow(pop.GetHwnd(), win::SW_SHOW);
  driver_->PumpUntilIdle();
  auto* period = pop.FindChildByName2<kit::SComboBox>("cb_period");
  ASSERT_NE(period, nullptr);
  EXPECT_EQ(period->GetWindowText(), L"D1");
  IGoods* euro = CGoodsManagerNew::GetInstance().FindGoodsA("EURUSD");
  IGoods* gold = CGoodsManagerNew::GetInstance().FindGoodsA("XAUUSD");
  pop.SetOrder(euro, "1.08400", 1);
  ASSERT_NE(pop.Chart(), nullptr);
  EXPECT_EQ(pop.Chart()->GetGoodsId(), euro->GetId());
  EXPECT_EQ(Text(pop, "x_kline_code"), L"EURUSD");
  // Row 4 of the combo box stands for period 6, so the row and the period number must not be mixed
  // up.
  ASSERT_TRUE(driver_->Select(period, 4));
  EXPECT_EQ(pop.Chart()->GetKLineContext()->GetPeriod(), 6) << "H1";
  // A second order reuses the same pop-up: the instrument changes, and the period chosen by the
  // user is kept instead of falling back to D1.
  pop.SetOrder(gold, "2001.50", 2);
  EXPECT_EQ(pop.Chart()->GetGoodsId(), gold->GetId());
  EXPECT_EQ(pop.Chart()->GetKLineContext()->GetPeriod(), 6) << "the period chosen for the first order stays";
  // A null instrument is ignored as a whole, so gold stays in place.
  pop.SetOrder(nullptr, "1", 1);
  EXPECT_EQ(pop.GetGoods(), gold) << "no instrument changes nothing";

  // The focus going anywhere but the chart hides it.
  win::SendMessage(pop.GetHwnd(), win::WM_KILLFOCUS, reinterpret_cast<win::WPARAM>(pop.Chart()->GetHwnd()), 0);
  EXPECT_TRUE(win::IsWindowVisible(pop.GetHwnd()));
  // For WM_KILLFOCUS, wParam is the window that gets the focus. The chart belongs to the pop-up,
  // so focus moving there keeps it open, while the main window counts as leaving.
  win::SendMessage(pop.GetHwnd(), win::WM_KILLFOCUS, reinterpret_cast<win::WPARAM>(main_), 0);
  EXPECT_FALSE(win::IsWindowVisible(pop.GetHwnd()));
  pop.DestroyWindow();
}

TEST_F(CopyDetailTest, CardTextsTellAmountsAndAgesAsTheTraderReadsThem) {
  struct Money {
    const wchar_t* in;
    const wchar_t* out;
  };
  // The sign goes in front of the currency mark, so "-12.50" becomes "-$12.50" and not "$-12.50".
  // An unsigned amount gets just the mark, and an empty text stays empty.
  for (const Money& m : {Money{L"-12.50", L"-$12.50"}, Money{L"+3.10", L"+$3.10"}, Money{L"7", L"$7"}, Money{L"", L""}})
    EXPECT_EQ(copy_card::Dollar(m.in), m.out) << kit::WToUtf8(m.in);

  // A fixed local noon to count back from.
  std::tm noon{};
  // The tm fields count from 1900 and from month 0, so 126 and 2 mean March 2026. With tm_isdst at
  // -1, mktime itself finds out whether summer time applies.
  noon.tm_year = 126;
  noon.tm_mon = 2;
  noon.tm_mday = 15;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  const int64_t now = std::mktime(&noon);
  // Gives the local time a number of days from the fixed date. The day may fall outside the month,
  // as mktime normalises it: 40 days before 15 March is 3 February, and 100 days before is 5
  // December 2025.
  auto at = [&](int days, int hour, int minute) {
    std::tm t = noon;
    t.tm_mday += days;
    t.tm_hour = hour;
    t.tm_min = minute;
    // Set to -1 again because the mktime call on noon has already replaced the value there, and
    // the other date may lie on the other side of a clock change.
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t));
  };
  struct Age {
    const char* name;
    int64_t created;
    const wchar_t* shown;
  };
  // The cases sit close to where the wording changes: 59 seconds is still "Just now" and 3540
  // seconds gives 59 minutes. Yesterday 23:10 is less than 13 hours before noon but shows as
  // yesterday, so the calendar day decides and not the hours. Older dates put the day first, and
  // the year is added when it differs from the current one.
  const Age ages[] = {
      {"59 seconds ago", now - 59, L"Just now"},
      {"59 minutes ago", now - 59 * 60, L"59 min ago"},
      {"3 hours ago today", now - 3 * 3600, L"3 h ago"},
      {"yesterday evening", at(-1, 23, 10), L"Yesterday 23:10"},
      {"earlier this year", at(-40, 9, 5), L"03-02 09:05"},
      {"last year", at(-100, 8, 0), L"05-12-2025 08:00"},
  };
  for (const Age& a : ages) EXPECT_EQ(copy_card::AgeText(a.created, now), a.shown) << a.name;
}

}  // namespace
