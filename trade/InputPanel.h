// One stop-loss or take-profit level of an order window, set as points, price or profit amount
// in the edits "et_pips", "et_price" and "et_profit" of a container element ("ip_sl", "ip_tp").
// Whatever edit the trader types into, the other two are derived; the distance in points is
// checked against the volume option's limits on every calculation, and the edited field is
// marked while it is out of range. The edited field follows the focus and the typing, but a
// wrong value stays the stop, marked where it was typed, when the focus moves on to an empty
// edit; the owner reads IsValid and GetFault to tell why the order cannot go. A button
// "btn_show_slider" inside an edit opens a slider of the distance in points under that edit.
//
// User-interface thread only. The panel is owned by its window; the edits belong to the layout.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "trade/OrderReference.h"

namespace kit {
class SWindow;
}

class InputPanel {
 public:
  // Binds the edits inside container (a missing edit is skipped) and their change events.
  void Bind(kit::SWindow* container, bool stopLoss);
  // Called after each recalculation that typing caused, so the owner can follow IsValid.
  void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

  void SetBasis(const order_ref::StopBasis& basis);
  // Limits of the distance in points, bounds included.
  void SetLimits(int32_t minPoints, int32_t maxPoints);
  // Shows a stop (the points the volume option starts with, say) in the edit of its field and
  // recalculates.
  void SetStop(const order_ref::Stop& stop);
  // Replaces the calculator's rule for this panel (a stop measured from another price, say);
  // the function fills the two values not edited and answers false when it cannot.
  void SetCalc(std::function<bool(order_ref::Stop&)> calc) { calc_ = std::move(calc); }
  kit::SWindow* Container() const { return container_; }
  // Derives the other two values of the edited one; marks the edited field when out of range.
  void Recalculate();

  // A panel that is hidden or disabled holds no stop: empty points, always valid.
  bool IsActive() const;
  bool IsValid() const { return !IsActive() || valid_; }
  // Why the stop is not valid, for the owner to tell: no level given, a level at or beyond the
  // price it is measured from, or a distance outside the volume option's limits.
  enum class Fault { kNone, kMissing, kBeyondPrice, kOutOfRange };
  Fault GetFault() const { return IsValid() ? Fault::kNone : fault_; }
  order_ref::Stop GetStop() const;
  // Marks the edited field (or the points) as wrong, for an owner that refuses the order.
  void MarkError();
  int32_t MinPoints() const { return minPoints_; }
  int32_t MaxPoints() const { return maxPoints_; }

 private:
  kit::SWindow* EditOf(order_ref::StopField field) const;
  void OnFocus(order_ref::StopField field);
  void OnChange(order_ref::StopField field);
  void Show(bool valid);
  void Write(kit::SWindow* edit, const std::string& text);
  void OnSliderButton(order_ref::StopField field);
  void OnSliderValue(order_ref::StopField field, double position);

  kit::SWindow* container_ = nullptr;
  kit::SWindow* points_ = nullptr;
  kit::SWindow* price_ = nullptr;
  kit::SWindow* profit_ = nullptr;
  order_ref::StopBasis basis_;
  order_ref::Stop stop_;
  int32_t minPoints_ = 0;
  int32_t maxPoints_ = 99999;
  bool valid_ = false;
  Fault fault_ = Fault::kMissing;
  bool writing_ = false;  // the panel's own writes into its edits are no typing
  std::function<void()> onChange_;
  std::function<bool(order_ref::Stop&)> calc_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // the slider's values test it
};
