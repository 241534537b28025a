// The two rows of the quick-trade account selector "cb_acct": row 0 the real account (its voucher
// amount, free margin and a deposit button that asks the main window for the quick-trade activity
// page), row 1 the demo account (its margin, balance and a top-up button that asks the quick-trade
// window for the demo top-up). The demo texts are the last ones the server sent ("0" before).
//
// User-interface thread only. The quick-trade window owns it; the combo's list shares it.
#pragma once

#include <string>

#include "platform/kit/Events.h"
#include "platform/kit/controls/Adapter.h"
#include "platform/win/Types.h"

class TradeAccoutAdapter : public kit::SAdapterBase {
 public:
  void SetOwnerWindow(win::HWND owner) { owner_ = owner; }
  void SetDemo(std::wstring balance, std::wstring margin);
  const std::wstring& DemoBalance() const { return demoBalance_; }
  const std::wstring& DemoMargin() const { return demoMargin_; }

  int getCount() override { return 2; }
  void getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) override;
  // The row's text id: "13_2" real, "13_3" demo (the combo shows its translation).
  std::wstring getItemDesc(int position) override;

 private:
  bool OnRowButton(kit::EventArgs* e);

  std::wstring demoBalance_ = L"0";
  std::wstring demoMargin_ = L"0";
  win::HWND owner_ = nullptr;
};
