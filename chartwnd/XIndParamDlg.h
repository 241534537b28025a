// XIndParamDlg: the indicator parameter dialog ("LAYOUT:XML_IND_PARAM") of one chart pane. Page 1
// lists the indicator's parameters as whole numbers within the ranges its formula declares,
// page 2 its output lines with a check box (drawn or not) and a colour, page 3 the indicator's
// description page. Every change is applied to the pane at once, unsaved, so the chart previews
// it; OK saves the result for the user, Cancel puts back the settings the dialog opened with.
//
// The opener constructs it for a pane, runs DoModal and destroys it; the pane must outlive the
// dialog. User-interface thread only. Results: kOk after "bt_ok", kCancel after id 2.
#pragma once

#include <array>
#include <memory>

#include "base/UserDataModels.h"
#include "ctrls/XDlg.h"
#include "formula/lang/Indicator.h"

namespace chart {
class CChartEx;
}
class IndParamAdapter;
class IndStyleAdapter;

class XIndParamDlg : public XDlg {
 public:
  static constexpr int kOk = 1;
  static constexpr int kCancel = 2;
  static constexpr int kSlots = 20;

  explicit XIndParamDlg(chart::CChartEx* pane);
  ~XIndParamDlg() override;
  // The dialog running now, or null.
  static XIndParamDlg* GetRunning();

  const IndicatorSettingsModel& GetWorking() const { return working_; }
  const IndicatorSettingsModel& GetOpened() const { return opened_; }
  const IndicatorParam& GetSlot(int i) const { return slots_[static_cast<size_t>(i)]; }

  // Row events (the adapters hand them here; tests call them as the rows would).
  void OnParamEditChange(int row, kit::SWindow* edit);
  void OnParamSpin(int row, kit::SWindow* edit, int delta);
  // Brings the row's field into its parameter's range (leaving the field does it).
  void CommitParam(int row, kit::SWindow* edit);
  void OnLineCheck(int row, bool checked);
  void OnLineColor(int row, kit::SWindow* box);
  void OnReset();
  void OnOk();
  void OnCancel();
  void ShowDescriptionPage();

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  bool _HandleEvent(kit::EventArgs* evt) override;

 private:
  void OnInit();
  void DefaultStyles(IndicatorSettingsModel& settings);
  void Apply();
  void RefreshLists();
  void ShowPage(int page);
  void CommitParams();

  chart::CChartEx* pane_;
  std::array<IndicatorParam, kSlots> slots_{};
  IndicatorSettingsModel opened_;
  IndicatorSettingsModel working_;
  bool hasIndicator_ = false;
  std::shared_ptr<IndParamAdapter> params_;
  std::shared_ptr<IndStyleAdapter> styles_;
};
