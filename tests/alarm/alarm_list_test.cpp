// The alert list of the bill panel and the alert edit dialog it opens, against the stand-in: what
// the rows show, the instrument filter, delete-all, the row actions, the periodic refresh across
// sign-out and sign-in, the shared column layout, and the dialog's save, refusal and cancel.
#include <vector>

#include "alarm/XAlarmEditDlg.h"
#include "alarm/XAlarmListWnd.h"
#include "ctrls/XMsgBox.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/kit/controls/SHeaderCtrl.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SMCListView.h"
#include "tests/alarm/AlarmWindowEnv.h"
#include "tests/support/ChangeFaults.h"

namespace {

using alarmtest::kDelete;
using alarmtest::kList;
using alarmtest::kUpdate;

class AlarmListTest : public alarmtest::AlarmWindowEnv {
 protected:
  // Opens an alert list as the native-window host does: created, registered, initialised.
  std::unique_ptr<XAlarmListWnd> OpenList(const char* name = "xAlarmListWnd") {
    auto list = std::make_unique<XAlarmListWnd>(store_.get());
    list->Create(main_, win::WS_POPUP | win::WS_CLIPCHILDREN, 0, 0, 0, 960, 320);
    list->GetRoot()->SetName(name);
    registered_.insert(list->GetHwnd());
    win::SendMessage(list->GetHwnd(), win::WM_INITDIALOG, 0, 0);
    win::ShowWindow(list->GetHwnd(), win::SW_SHOW);
    driver_->PumpUntilIdle();
    return list;
  }
  static std::vector<int> Rows(const XAlarmListWnd& list) {
    std::vector<int> pids;
    for (const AlarmItem& a : list.GetRows()) pids.push_back(a.pid);
    return pids;
  }
  static kit::SItemPanel* Row(kit::SHostWnd& host, const char* list, int row) {
    auto* view = host.FindChildByName2<kit::SMCListView>(list);
    return view ? view->GetItemPanel(row) : nullptr;
  }
  static std::wstring Cell(kit::SHostWnd& host, int row, const char* name) {
    kit::SItemPanel* panel = Row(host, "lv_alarm", row);
    kit::SWindow* cell = panel ? panel->FindChildByName(name) : nullptr;
    return cell ? cell->GetWindowText() : L"<missing>";
  }
  // Runs action inside whatever loop runs (a modal one included) once cond holds.
  void When(std::function<bool()> cond, std::function<void()> action) {
    teststandin::RunWhen(*driver_, std::move(cond), std::move(action));
  }
  template <class T>
  static T* OpenHost() {
    return teststandin::ShownHost<T>();
  }
  // Presses the button of id in the message box that is about to open.
  void AnswerBox(int id) {
    When([] { return OpenHost<XMsgBox>() != nullptr; },
         [this, id] { driver_->Click(OpenHost<XMsgBox>()->FindChildByID(id)); });
  }
  void ChooseFilter(XAlarmListWnd& list, int index) {
    ASSERT_TRUE(driver_->Select(list.FindChildByName("cb_symbol"), index));
    driver_->PumpUntilIdle();
  }
};

TEST_F(AlarmListTest, RowsShowTheStoresAlertsNewestFirstAndTheFilterNarrowsThemByCode) {
  // The filter shows names and filters by the code behind them.
  std::vector<ReminderSetting> settings;
  Store().GetReminderSettings(&settings);
  for (ReminderSetting& s : settings)
    if (s.code == "EURUSD") s.name = "Euro";
  Store().SetReminderSettings(settings);
  kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/black");  // its skins
  auto list = OpenList();
  EXPECT_EQ(Rows(*list), (std::vector<int>{13, 12, 11}));
  EXPECT_TRUE(Enabled(*list, "bt_close_all"));
  EXPECT_EQ(Text(*list, "cb_symbol"), L"All symbols");
  struct Case {
    int row;
    const wchar_t* type;
    const char* skin;
    const wchar_t* price;
    const wchar_t* range;
  };
  for (const Case& c : {Case{0, L"Buy", "skn_icon_buy", L"2050.00", L"50 points"},
                        Case{1, L"Sell", "skn_icon_sell", L"1.07500", L"20 points"}}) {
    EXPECT_EQ(Cell(*list, c.row, "lb_type"), c.type) << c.row;
    auto skin = Row(*list, "lv_alarm", c.row)->FindChildByName("img_buy_sell")->GetSkin();
    EXPECT_EQ(skin ? skin->GetName() : "", c.skin) << c.row;
    EXPECT_EQ(Cell(*list, c.row, "lb_price"), c.price) << c.row;
    EXPECT_EQ(Cell(*list, c.row, "lb_range"), c.range) << c.row;
  }
  EXPECT_EQ(Row(*list, "lv_symbol", 0)->FindChildByName("code")->GetWindowText(), L"XAUUSD");

  auto* filter = list->FindChildByName2<kit::SComboBox>("cb_symbol");
  int euro = -1;
  for (int i = 0; i < filter->GetCount(); ++i)
    if (filter->GetLBText(i) == L"Euro") euro = i;
  ASSERT_GT(euro, 0);
  ChooseFilter(*list, euro);
  EXPECT_EQ(list->FilterCode(), "EURUSD");
  EXPECT_EQ(Rows(*list), (std::vector<int>{12, 11}));

  // Delete-all under the filter deletes that instrument's alerts, by its code.
  AnswerBox(1);
  driver_->Click(list->FindChildByName("bt_close_all"));
  Settle();
  const Json::Value sent = relay_->Last(kDelete);
  EXPECT_EQ(sent["productCode"], "EURUSD");
  EXPECT_EQ(sent["delAll"], "1");
  EXPECT_TRUE(Rows(*list).empty());
  EXPECT_FALSE(Enabled(*list, "bt_close_all")) << "nothing left to delete";
  EXPECT_EQ(TipsText(), L"Price alerts deleted|");
  ChooseFilter(*list, 0);
  EXPECT_EQ(Rows(*list), (std::vector<int>{13}));
  ASSERT_EQ(ServerAlerts().size(), 1u);
}

// A list made in one language and shown in another: the filter's first entry and the rows' texts
// follow the language chosen later, the instrument chosen stays.
TEST_F(AlarmListTest, TheFilterAndTheRowsFollowALanguageChosenLater) {
  struct Case {
    const char* code;
    const wchar_t* all;
    const wchar_t* buy;
    const wchar_t* range;
  };
  for (const Case& c : {Case{"de-DE", L"Alle Symbole", L"Kaufen", L"50 Punkte"},
                        Case{"es-ES", L"Todos los símbolos", L"Comprar", L"50 puntos"}}) {
    auto list = OpenList();
    ASSERT_EQ(Rows(*list), (std::vector<int>{13, 12, 11})) << c.code;
    ASSERT_TRUE(kit::SApplication::Get().SetLanguage(c.code));
    kit::SApplication::Get().NotifyLanguageChanged();
    driver_->PumpUntilIdle();
    auto* filter = list->FindChildByName2<kit::SComboBox>("cb_symbol");
    EXPECT_EQ(Text(*list, "cb_symbol"), c.all) << c.code;
    filter->DropDown();
    driver_->PumpUntilIdle();
    kit::SItemPanel* first = filter->GetListView()->GetItemPanel(0);
    ASSERT_NE(first, nullptr) << c.code;
    EXPECT_EQ(first->GetChild(0)->GetWindowText(), c.all) << c.code << ": the drop-down's first entry";
    filter->CloseUp();
    EXPECT_EQ(Cell(*list, 0, "lb_type"), c.buy) << c.code;
    EXPECT_EQ(Cell(*list, 0, "lb_range"), c.range) << c.code;
    // Another instrument chosen stays chosen across the change.
    ChooseFilter(*list, 1);
    const std::string code = list->FilterCode();
    ASSERT_FALSE(code.empty());
    kit::SApplication::Get().SetLanguage("en");
    kit::SApplication::Get().NotifyLanguageChanged();
    driver_->PumpUntilIdle();
    EXPECT_EQ(list->FilterCode(), code) << c.code;
    ChooseFilter(*list, 0);
    EXPECT_EQ(Text(*list, "cb_symbol"), L"All symbols") << c.code;
  }
}

TEST_F(AlarmListTest, DeleteAllOfEverySymbolAsksFirstAndTellsAFailure) {
  auto list = OpenList();
  // Cancelled: nothing is sent.
  AnswerBox(2);
  driver_->Click(list->FindChildByName("bt_close_all"));
  Settle();
  EXPECT_EQ(relay_->Count(kDelete), 0);

  relay_->SetAnswer(kDelete, [](const Json::Value&) { return alarmtest::Refusal("50000", "busy"); });
  AnswerBox(1);
  driver_->Click(list->FindChildByName("bt_close_all"));
  Settle();
  EXPECT_FALSE(relay_->Last(kDelete).isMember("productCode")) << "every alert: no code";
  EXPECT_EQ(TipsText(), L"The alerts were not deleted|");
  EXPECT_EQ(Rows(*list), (std::vector<int>{13, 12, 11}));

  relay_->SetAnswer(kDelete, nullptr);
  AnswerBox(1);
  driver_->Click(list->FindChildByName("bt_close_all"));
  Settle();
  EXPECT_TRUE(Rows(*list).empty());
  EXPECT_TRUE(ServerAlerts().empty());
}

TEST_F(AlarmListTest, RowActionsOpenTheInstrumentAndDeleteOnlyThroughTheMainWindow) {
  auto list = OpenList("xpopAlarmList");
  EXPECT_FALSE(Visible(*list, "btn_pop_history")) << "a pop-up list has no pop-up button";
  IGoods* gold = CGoodsManagerNew::GetInstance().FindGoodsA("XAUUSD");
  posted_.clear();
  broadcast_.clear();
  driver_->Click(Row(*list, "lv_symbol", 0));
  driver_->PumpUntilIdle();
  ASSERT_EQ(Posted(WM_SELECT_SYMBOL), 1);
  EXPECT_EQ(Broadcast(WM_SELECT_SYMBOL), 1);
  EXPECT_EQ(posted_.back().second, static_cast<win::WPARAM>(gold->GetId()));
  EXPECT_EQ(list->FindChildByName2<kit::SMCListView>("lv_op")->GetSel(), 0) << "the three lists select as one";

  // Delete asks the main window; the row goes with the store's announcement.
  driver_->Click(Row(*list, "lv_op", 1)->FindChildByName("btn_del"));
  Settle();
  EXPECT_EQ(relay_->Last(kDelete)["pids"], "12");
  EXPECT_EQ(Rows(*list), (std::vector<int>{13, 11}));

  // A double click on the buttons column opens nothing; on the body it edits the alert.
  driver_->DoubleClick(Row(*list, "lv_op", 0));
  driver_->PumpUntilIdle();
  EXPECT_EQ(OpenHost<XAlarmEditDlg>(), nullptr);
  bool opened = false;
  onModal_ = [&] {
    auto* dlg = OpenHost<XAlarmEditDlg>();
    opened = dlg != nullptr;
    if (dlg) dlg->EndDialog(2);
  };
  driver_->DoubleClick(Row(*list, "lv_alarm", 0));
  driver_->PumpUntilIdle();
  EXPECT_TRUE(opened);
}

TEST_F(AlarmListTest, TheEditDialogStoresTheBrokersVersionAndSaysWhenItIsRefused) {
  auto list = OpenList();
  posted_.clear();
  // Row 1 is pid 12: EURUSD, sell side, 1.07500.
  onModal_ = [&] {
    auto* dlg = OpenHost<XAlarmEditDlg>();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Text(*dlg, "lb_code"), L"EURUSD");
    EXPECT_EQ(Text(*dlg, "et_alert_price"), L"1.07500");
    EXPECT_EQ(Text(*dlg, "cb_alert_pips"), L"20 points");
    EXPECT_EQ(Text(*dlg, "cb_alert_expired"), L"Once, within 7 days");
    auto* price = dlg->FindChildByName2<kit::SEdit>("et_alert_price");
    price->SetWindowText(L"");
    driver_->Type(price, L"1.07600");
    driver_->Select(dlg->FindChildByName("cb_alert_type"), 1);
    driver_->Click(dlg->FindChildByName("btn_save"));
  };
  driver_->Click(Row(*list, "lv_op", 1)->FindChildByName("btn_edit"));
  Settle();
  EXPECT_EQ(OpenHost<XAlarmEditDlg>(), nullptr) << "the dialog ends once the update is stored";
  const Json::Value sent = relay_->Last(kUpdate);
  EXPECT_EQ(sent["pid"], 12);
  EXPECT_EQ(sent["buyType"], 2);
  EXPECT_EQ(sent["customizedProfit"], "1.07600");
  EXPECT_EQ(sent["floatPoint"], "20");
  EXPECT_EQ(sent["cycleType"], 2);
  AlarmItem stored;
  ASSERT_TRUE(store_->GetAlarm(12, &stored));
  EXPECT_EQ(stored.customizedProfit, "1.07600");
  EXPECT_EQ(stored.buyType, 2);
  EXPECT_EQ(Posted(WM_ALERTS_CHANGED), 2) << "once from the store, once from the dialog";
  EXPECT_EQ(Cell(*list, 1, "lb_price"), L"1.07600");

  // Refused: the dialog stays open and says why; Cancel then ends it unchanged.
  relay_->SetAnswer(kUpdate, [](const Json::Value&) { return alarmtest::Refusal("40001", "Enter a price above 0"); });
  onModal_ = [&] {
    auto* dlg = OpenHost<XAlarmEditDlg>();
    ASSERT_NE(dlg, nullptr);
    auto* price = dlg->FindChildByName2<kit::SEdit>("et_alert_price");
    price->SetWindowText(L"");
    driver_->Type(price, L"1.07700");
    driver_->Click(dlg->FindChildByName("btn_save"));
    When([] { return TipsText() == L"The alert was not changed|Enter a price above 0"; },
         [this, dlg] { driver_->Click(dlg->FindChildByName("btn_cancel")); });
  };
  driver_->Click(Row(*list, "lv_op", 1)->FindChildByName("btn_edit"));
  Settle();
  EXPECT_EQ(TipsText(), L"The alert was not changed|Enter a price above 0");
  ASSERT_TRUE(store_->GetAlarm(12, &stored));
  EXPECT_EQ(stored.customizedProfit, "1.07600");

  // Saved unchanged: nothing is sent and the dialog ends.
  const int updates = relay_->Count(kUpdate);
  onModal_ = [&] {
    auto* dlg = OpenHost<XAlarmEditDlg>();
    ASSERT_NE(dlg, nullptr);
    driver_->Click(dlg->FindChildByName("btn_save"));
  };
  driver_->Click(Row(*list, "lv_op", 1)->FindChildByName("btn_edit"));
  Settle();
  EXPECT_EQ(relay_->Count(kUpdate), updates);
  EXPECT_EQ(OpenHost<XAlarmEditDlg>(), nullptr);
}

// The edit dialog's update and delete-all, each with its reply lost: sent once, and the trader is
// told what the alert list read again shows, which the list window then shows too.
TEST_F(AlarmListTest, AnUpdateOrDeleteWhoseReplyIsLostIsToldAsTheListReadAgainShowsIt) {
  auto list = OpenList();
  bool saved = false;
  {
    SlowChange slow(*broker_, kUpdate);
    onModal_ = [&] {
      auto* dlg = OpenHost<XAlarmEditDlg>();
      if (!dlg || saved) return;  // the main window is disabled again under the dialog
      saved = true;
      auto* price = dlg->FindChildByName2<kit::SEdit>("et_alert_price");
      price->SetWindowText(L"");
      driver_->Type(price, L"1.07600");
      driver_->Click(dlg->FindChildByName("btn_save"));
      When([this] { return ServerAlerts()[1].price == "1.07600"; }, [] { SlowChange::PastTimeOut(); });
    };
    driver_->Click(Row(*list, "lv_op", 1)->FindChildByName("btn_edit"));  // pid 12
    // The notice is read while it is up: it closes two seconds on, and the list's own reading
    // again, which the case then waits for, can take longer than that on the driven clock.
    EXPECT_TRUE(PumpUntil([] {
      return TipsText() == L"Edit price alert|The reply came too late, but the server shows that it was carried out.";
    })) << "last notice: " << kit::WToUtf8(TipsText());
    Settle();
  }
  ASSERT_TRUE(saved);
  EXPECT_EQ(relay_->Count(kUpdate), 1);
  EXPECT_EQ(OpenHost<XAlarmEditDlg>(), nullptr) << "carried out, the dialog ends as on a confirmed save";
  EXPECT_EQ(Cell(*list, 1, "lb_price"), L"1.07600");

  {
    LostCall lost(*broker_, kDelete);
    AnswerBox(1);
    driver_->Click(list->FindChildByName("bt_close_all"));
    const std::wstring notTold = L"Delete all|" + kit::SApplication::Get().Translate(L"change_cannot_tell_yet");
    EXPECT_TRUE(PumpUntil([&] { return TipsText() == notTold; })) << "last notice: " << kit::WToUtf8(TipsText());
    Settle();
  }
  EXPECT_EQ(relay_->Count(kDelete), 1);
  PastLateArrival();
  ASSERT_TRUE(PumpUntil([&] {
    return TipsText() ==
           L"Delete all|The reply was lost, and the server shows that it was not carried out. You may try again.";
  }));
  EXPECT_EQ(Rows(*list), (std::vector<int>{13, 12, 11})) << "the alerts the broker still holds";
  EXPECT_EQ(ServerAlerts().size(), 3u);
}

TEST_F(AlarmListTest, TheRefreshStopsAtSignOutAndRunsAgainAtSignIn) {
  auto list = OpenList();
  const int lists = relay_->Count(kList);
  driver_->Advance(std::chrono::milliseconds(10000));
  ASSERT_TRUE(PumpUntil([&] { return relay_->Count(kList) == lists + 1; }));

  win::SendMessage(list->GetHwnd(), WM_LOGGED_OUT, 0, 0);
  driver_->Advance(std::chrono::milliseconds(30000));
  Settle();
  EXPECT_EQ(relay_->Count(kList), lists + 1) << "signed out, the list still polls";

  win::SendMessage(list->GetHwnd(), WM_LOGIN_CHANGED, 0, 0);
  driver_->Advance(std::chrono::milliseconds(10000));
  EXPECT_TRUE(PumpUntil([&] { return relay_->Count(kList) == lists + 2; })) << "signed in again, the list stays stale";
}

TEST_F(AlarmListTest, SwappedColumnsAreKeptForTheUserAndEveryListFollows) {
  auto first = OpenList();
  auto second = OpenList("xAlarmListWnd2");
  auto* header = first->FindChildByName2<kit::SMCListView>("lv_alarm")->GetHeaderCtrl();
  ASSERT_NE(header, nullptr);
  kit::SHDITEM item;
  item.mask = kit::SHDI_ORDER;
  item.iOrder = 1;
  header->SetItem(0, item);
  kit::EventHeaderItemSwap swap(header, 0, 1);
  header->FireEvent(swap);
  driver_->PumpUntilIdle();
  const Json::Value saved = ParseJson(Store().GetUserValue("alarmHeader"));
  ASSERT_TRUE(saved.isArray());
  ASSERT_EQ(saved.size(), 5u);
  EXPECT_EQ(saved[0]["o"], 1);
  EXPECT_EQ(saved[0]["t"], "alarm_type");
  EXPECT_EQ(Broadcast(WM_ALARM_HEADER_CHANGED), 1);
  kit::SHDITEM other;
  other.mask = kit::SHDI_ORDER;
  second->FindChildByName2<kit::SMCListView>("lv_alarm")->GetHeaderCtrl()->GetItem(0, &other);
  EXPECT_EQ(other.iOrder, 1) << "the other list kept its own order";
}

}  // namespace
