// What the quick-trade order panel asks of the page that owns it.
//
// User-interface thread only. The page owns the panel and outlives its window.
#pragma once

#include <string>

#include "platform/kit/Types.h"

class IQuickOrderPanelOwner {
 public:
  // The screen rectangle the panel must stay inside; empty when there is none.
  virtual kit::CRect GetWorkAreaRect() = 0;
  // The demo account's balance as the page shows it.
  virtual std::wstring GetDemoBalance() const = 0;
  // An order was placed: the page refreshes the demo account's figures (later, not within the call).
  virtual void OnQuickOrderPlaced() = 0;
  // The trader has dealt with the bill guide where the panel showed it (the panel has recorded
  // it): the page's guides go on as after its own (later, not within the call).
  virtual void OnBillGuideDone() = 0;

 protected:
  ~IQuickOrderPanelOwner() = default;
};
