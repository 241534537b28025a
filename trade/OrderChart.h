// The K-line chart of the order dialogs: the instrument's chart on the layout's "xTrialChart",
// with the head controls around it: "cb_period" (M1 to W1, D1 at first), "x_zoom_in" and
// "x_zoom_out", "x_charts" (the pane menu "SMenu:charts") and "bt_show" (the display menu
// "SMenu:show_mv": the quote header, crosshair, indicator values, position marks, and candles or
// OHLC bars, which the trader's setting "OHLC" remembers for every chart), and the quote header
// "wnd_k_price" with "lb_bid" and "lb_ask".
//
// The chart block is made once, when the first instrument is shown, however often its dialog
// sets itself up again; it goes before the dialog's window (Destroy, on WM_DESTROY), since it is
// that window's child. A missing element, control or menu item is skipped.
//
// User-interface thread only.
#pragma once

#include <memory>

#include "chart/BlockChart.h"

class IGoods;
namespace chart {
class CBlockKLine;
}
namespace kit {
class SHostWnd;
class SMenu;
}

class OrderChart {
 public:
  // Menu ids of "SMenu:show_mv".
  enum : int {
    kMenuHeader = 101,      // sub-menu: bid and ask 201 above the chart (header), 202 in it
    kMenuCrosshair = 102,   // first toggle
    kMenuPositions = 103,   // third toggle
    kMenuIndicator = 104,   // second toggle
    kMenuBars = 106,        // sub-menu: 301 candles, 302 OHLC bars
    kMenuPricesAbove = 201,
    kMenuPricesInChart = 202,
    kMenuCandles = 301,
    kMenuOhlc = 302,
  };

  explicit OrderChart(kit::SHostWnd& host);
  ~OrderChart();
  OrderChart(const OrderChart&) = delete;
  OrderChart& operator=(const OrderChart&) = delete;

  // Subscribes the head controls' events and fills the period list; once per window.
  void Bind();
  // Shows the instrument: makes the block the first time, switches it afterwards. Null does
  // nothing.
  void Show(IGoods* goods);
  // Keeps the block on its element (after the dialog's layout changed).
  void Place();
  // Destroys the block; the next Show makes a new one (a new window).
  void Destroy();
  // The quote header's bid and ask, while it is shown.
  void UpdateQuoteLabels();

  chart::CBlockKLine* Block() const { return block_.get(); }
  int PaneCount() const { return paneCount_; }
  const chart::ChartDisplayOptions& Options() const { return options_; }

  // The handlers of the head controls (also what their events run).
  void OnPeriodChosen(int index);
  void Zoom(bool in);
  void ChoosePanes();
  void ChooseDisplay();
  // The two menus as they open, with the current choices checked; false without the menu.
  bool BuildPaneMenu(kit::SMenu& menu) const;
  bool BuildDisplayMenu(kit::SMenu& menu) const;
  // A choice of the two menus, as if it had been picked there (0 and unknown ids do nothing).
  void ApplyPaneChoice(int id);
  void ApplyDisplayChoice(int id);

 private:
  // The options the display menu works on: the price-line mode follows the "OHLC" setting.
  chart::ChartDisplayOptions DisplayCopy() const;
  // A menu under a head button, 2 pixels below it; the chosen id, 0 when dismissed.
  int PopUnder(const char* button, kit::SMenu& menu);

  kit::SHostWnd& host_;
  std::unique_ptr<chart::CBlockKLine> block_;
  IGoods* goods_ = nullptr;
  bool bound_ = false;
  bool fillingPeriods_ = false;
  int paneCount_ = 1;
  // Handed to the chart only after a choice in the display menu.
  chart::ChartDisplayOptions options_;
};
