// XChartHeadWnd: the thin bar along the top of one chart pane ("LAYOUT:XML_CHART_TITLE"): the
// pane's indicator choice ("cb_ind": six overlays on the price pane, thirteen on the others),
// the value of each indicator line at the bar under the crosshair ("lb_p_1" .. "lb_p_7"), each
// in its line's colour and shown only while its line is, and a button that opens the parameter
// dialog for the pane. The pane owns the indicator, its settings and results; the bar only shows
// them and hands the trader's choices back.
//
// Made by the pane through the chart engine's head hook, as a child of the pane's host window;
// the pane owns and destroys it. User-interface thread only. Answers WM_INITDIALOG and 4073
// (posted to itself by the settings button, so the dialog runs after the click has returned).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chart/ChartHooks.h"
#include "ctrls/SimpleDataAdapter.h"
#include "platform/kit/SHostWnd.h"

class XChartHeadWnd : public kit::SHostWnd, public chart::IPaneHead {
 public:
  explicit XChartHeadWnd(bool mainPane, std::string layout = "LAYOUT:XML_CHART_TITLE");

  void SetChart(chart::CChartEx* pane) { pane_ = pane; }
  chart::CChartEx* GetChart() const { return pane_; }
  bool IsMainPane() const { return mainPane_; }

  // chart::IPaneHead
  void MoveTo(const gfx::CRect& rect) override;
  void SetIndicatorName(const std::wstring& name) override;
  void UpdateLineLabels(const IndicatorSettingsModel& settings, const std::vector<std::wstring>& texts) override;

  // The entries of the indicator choice, in order.
  const std::vector<std::string>& GetEntries() const { return entries_->GetItems(); }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInit();
  void OnIndicatorSelected();
  void OnOpenSettings();

  bool mainPane_;
  chart::CChartEx* pane_ = nullptr;
  std::shared_ptr<SimpleDataAdapter> entries_ = std::make_shared<SimpleDataAdapter>();
};
