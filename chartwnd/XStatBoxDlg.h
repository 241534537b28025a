// XStatBoxDlg: the statistics of a range of bars selected on a K-line chart
// ("LAYOUT:XML_STAT_BOX"): the instrument, the times of the first and last bar, the number of
// bars, open, close, high, low, change and amplitude, each coloured rising, falling or flat.
// Arrows move either end of the range by a bar; while the range ends at the newest bar the box
// follows the live quotes; "bt_hide" closes it and clears the range.
//
// The block makes it on its first statistics command (a pop-up tool window owned by the chart's
// window) through the chart engine's hook and keeps it. The range stays in the block. User-
// interface thread only; registered for broadcasts while its window exists.
#pragma once

#include <memory>

#include "chart/ChartHooks.h"
#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"

class XNetClient;

class XStatBoxDlg : public kit::SHostWnd, public chart::IStatBox {
 public:
  // Null quotes take the program's channel.
  explicit XStatBoxDlg(XNetClient* quotes = nullptr);
  ~XStatBoxDlg() override;

  // Creates the pop-up owned by owner and initialises it.
  bool CreateFor(win::HWND owner);

  // chart::IStatBox
  void SetBlock(chart::CBlockChart* block, int x, int y) override;
  void Refresh() override;
  void Hide() override;
  bool IsVisible() const override;

  void OnBeginUp();
  void OnBeginDown();
  void OnEndUp();
  void OnEndDown();
  void OnHide();
  void OnQuote();

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void UpdateArrows();
  void Move(bool begin, int delta);

  XNetClient* quotes_;
  chart::CBlockChart* block_ = nullptr;
  nbase::WeakFlagPtr flag_ = std::make_shared<nbase::WeakFlag>();
};
