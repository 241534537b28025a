// XChartCompareWnd: up to three instruments side by side ("LAYOUT:XML_COMPARE_WND"), each panel
// with a day K-line chart, a period selector (XComparePeriodWnd), the instrument's code and the
// open, high, low and close of its latest day bar, kept live from the quote channel. One window
// per process: the main window opens it with its current instrument in panel 1.
//
// Owns itself: created by GetInstance as a pop-up tool window owned by the main window, deleted
// when its window is gone (the next opening starts afresh). User-interface thread only. The
// latest-bar replies and the quote callbacks are guarded by the window's weak flag; a reply for
// an instrument the panel no longer shows is dropped. Registered for broadcasts while open.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"
#include "quote/KData.h"

class IGoods;
class XResponse;
namespace chart {
class CBlockKLine;
}

inline constexpr win::UINT WM_COMPARE_REFRESH = 3195;

// A panel's latest day bar with the price texts the server sent; an empty text shows the number.
struct CompareBar : KData {
  std::u16string openText, highText, lowText, closeText;
};

class XChartCompareWnd : public kit::SHostWnd {
 public:
  static constexpr int kPanels = 3;
  // The window, made on first use (owned by the main window); null when it cannot be created.
  static XChartCompareWnd* GetInstance();
  static XChartCompareWnd* Existing();

  // Panel 1..3; null or the panel's own instrument changes nothing.
  void SetGoods(IGoods* goods, int panel);
  IGoods* GetGoods(int panel) const;
  const CompareBar& GetBar(int panel) const;
  chart::CBlockKLine* GetBlock(int panel) const;

  void OnExpand(int panel, bool checked);
  void OnSymbolClick(int panel);
  void OnClose() override;
  void OnQuote();
  void UpdateAllLabels();

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnLanguageChanged() override;
  void OnFinalMessage(win::HWND hwnd) override;

 private:
  XChartCompareWnd();
  ~XChartCompareWnd() override;
  void OnInit();
  void SetupChart(int panel);
  void UpdateSlotLabels(int panel);
  void UpdateTitlePrefixes();
  void Subscribe();
  void RequestLatestBar(int panel, IGoods* goods);
  void OnLatestBar(int panel, IGoods* goods, const XResponse& reply);
  kit::SWindow* Panel(int panel) const;
  kit::SWindow* Title(int panel) const;

  std::array<IGoods*, kPanels> goods_{};
  std::array<CompareBar, kPanels> bars_{};
  std::array<bool, kPanels> seeded_{};
  nbase::WeakFlagPtr flag_ = std::make_shared<nbase::WeakFlag>();
};

// The period selector inside one compare panel ("LAYOUT:XML_X_PERIOD": "cb_period").
class XComparePeriodWnd : public kit::SHostWnd {
 public:
  XComparePeriodWnd();
  void SetChart(chart::CBlockKLine* block);
  chart::CBlockKLine* GetChart() const { return block_; }
  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInit();
  void OnPeriodChanged();
  chart::CBlockKLine* block_ = nullptr;
};
