// XChartWnd: one small K-line host of the multi-chart page: the K-line block of its "xChartWnd"
// element framed by a title line with the instrument's code ("x_kline_code"), a period combo
// ("cb_period": M1 ... W1), zoom buttons and a badge with the number of open positions in the
// instrument ("x_kline_p_num", a click asks the main window to list them). One host of the
// process is the active one: a click into a host (or WM_CHART_ACTIVATE with 1) activates it and
// deactivates the one before; its frame "wnd_kline" is checked while it is active.
//
// Created by the shell's native-window host for class "XChartWnd" (layout from the element's
// params "layout", the shell's default otherwise), which owns it. User-interface thread only.
// Answers WM_INITDIALOG, WM_LBUTTONDOWN, WM_KEYDOWN/UP, 3035 (positions changed), 4025 (activate;
// the block's own click report counts as state 1). Posts 4070 to the main window.
#pragma once

#include <memory>
#include <string>

#include "ctrls/SimpleDataAdapter.h"
#include "platform/kit/SHostWnd.h"

class IGoods;
namespace chart {
class CBlockKLine;
struct ChartDisplayOptions;
}
namespace kit {
class SComboBox;
}

class XChartWnd : public kit::SHostWnd {
 public:
  explicit XChartWnd(std::string layout = "LAYOUT:XML_SIMPLE_CHART");
  ~XChartWnd() override;

  static XChartWnd* GetActive();

  void SetGoods(IGoods* goods);
  IGoods* GetGoods() const { return goods_; }
  void SetDisplayOptions(const chart::ChartDisplayOptions& options);
  void SetKLineType(int type);
  void Activate(int state);
  void ZoomIn();
  void ZoomOut();
  void UpdatePositionCount();
  chart::CBlockKLine* GetBlock() const;

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInit();
  void OnPeriodChanged();
  void OnPositionCountClick();

  IGoods* goods_ = nullptr;
  kit::SComboBox* period_ = nullptr;
  std::shared_ptr<SimpleDataAdapter> periods_ = std::make_shared<SimpleDataAdapter>();
};
