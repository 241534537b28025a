// The alert panel (with its editor open over a row), the edit dialog and the alert list in both
// themes must match their stored pictures in tests/alarm/ref within a small tolerance;
// KIT_UPDATE_SCREENSHOTS=1 rewrites the references.
#include "alarm/XAlarmEditDlg.h"
#include "alarm/XAlarmListWnd.h"
#include "alarm/XMarketAlarmWnd.h"
#include "platform/kit/controls/SListView.h"
#include "tests/alarm/AlarmWindowEnv.h"
#include "tests/support/ReferenceShot.h"

namespace {

class AlarmScreenshots : public alarmtest::AlarmWindowEnv, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    AlarmWindowEnv::SetUp();
    kit::SApplication::Get().SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/" + GetParam());
  }
  void Shoot(kit::SHostWnd& host, const std::string& window) {
    driver_->PumpUntilIdle();
    testsupport::ExpectLooksLikeReference(host, "alarm", window + "_" + GetParam() + ".png");
  }
};

TEST_P(AlarmScreenshots, Windows) {
  IGoods* euro = CGoodsManagerNew::GetInstance().FindGoodsA("EURUSD");
  XMarketAlarmWnd panel(store_.get());
  ASSERT_NE(driver_->Open(panel, main_), nullptr);
  panel.SetGoods(euro);
  Shoot(panel, "alert-panel");
  auto* rows = panel.FindChildByName2<kit::SListView>("lv_alert_list");
  driver_->Click(rows->GetItemPanel(1)->FindChildByName("btn_edit"));
  Shoot(panel, "alert-panel-editing");
  panel.DestroyWindow();

  XAlarmEditDlg dlg(store_.get());
  dlg.SetAlarm(euro, [&] {
    AlarmItem a;
    store_->GetAlarm(12, &a);
    return a;
  }());
  ASSERT_NE(driver_->Open(dlg, main_), nullptr);
  Shoot(dlg, "alert-edit");
  dlg.DestroyWindow();

  XAlarmListWnd list(store_.get());
  list.Create(main_, win::WS_POPUP | win::WS_CLIPCHILDREN, 0, 0, 0, 960, 240);
  win::SendMessage(list.GetHwnd(), win::WM_INITDIALOG, 0, 0);
  win::ShowWindow(list.GetHwnd(), win::SW_SHOW);
  Shoot(list, "alert-list");
  list.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Themes, AlarmScreenshots, ::testing::Values("black", "white"));

}  // namespace
