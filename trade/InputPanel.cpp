/*
 * Keeps three edits in step with one stop level. Typing reaches OnChange, which stores the text in
 * stop_ and calls Recalculate; that derives the other two values, sets valid_ and fault_, and has
 * Show write the result back. The flag writing_ keeps such writes from being taken for typing. The
 * slider comes in by OnSliderValue, which turns its position into points and rewrites the edits
 * itself. SetBasis and SetLimits recalculate nothing, so they belong before SetStop or need a
 * Recalculate after them.
 */
#include "trade/InputPanel.h"

#include "base/NumberUtil.h"
#include "net/CUATracker.h"
#include "platform/kit/SHostWnd.h"
#include "platform/win/Window.h"
#include "trade/XSliderWnd.h"
#include "platform/kit/Events.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SEdit.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"

using order_ref::StopField;

void InputPanel::Bind(kit::SWindow* container, bool stopLoss) {
  container_ = container;
  basis_.stopLoss = stopLoss;
  if (!container) return;
  points_ = container->FindChildByName("et_pips");
  price_ = container->FindChildByName("et_price");
  profit_ = container->FindChildByName("et_profit");
  const std::pair<kit::SWindow*, StopField> edits[] = {
      {points_, StopField::kPoints}, {price_, StopField::kPrice}, {profit_, StopField::kProfit}};
  for (const auto& entry : edits) {
    kit::SWindow* edit = entry.first;
    const StopField field = entry.second;  // not a structured binding: clang 14 cannot capture one
    if (!edit) continue;
    // Points are whole numbers; price and profit start with 3 decimals, and SetBasis later gives
    // the price edit the symbol's own count.
    if (auto* e = dynamic_cast<kit::SEdit*>(edit)) e->SetNumberMode(true, field == StopField::kPoints ? 0 : 3);
    // The handler captures this, so the panel must stay at its address for as long as the edits
    // can raise events.
    edit->GetEventSet().Subscribe(kit::EVT_RE_NOTIFY, [this, field](kit::EventArgs* args) {
      const int code = static_cast<kit::EventRENotify*>(args)->iNotify;
      if (code == kit::EN_SETFOCUS) OnFocus(field);
      if (code == kit::EN_CHANGE) OnChange(field);
      return true;
    });
    if (kit::SWindow* slider = edit->FindChildByName("btn_show_slider"))
      slider->GetEventSet().Subscribe(kit::EVT_CMD, [this, field](kit::EventArgs*) {
        OnSliderButton(field);
        return true;
      });
  }
}

void InputPanel::SetBasis(const order_ref::StopBasis& basis) {
  const bool stopLoss = basis_.stopLoss;
  basis_ = basis;
  // The side was fixed by Bind; whatever the caller's basis says about it is dropped.
  basis_.stopLoss = stopLoss;
  IGoods* goods =
      basis.symbol.code.empty() ? nullptr : CGoodsManagerNew::GetInstance().FindGoodsA(basis.symbol.code);
  if (auto* e = dynamic_cast<kit::SEdit*>(price_); e && goods) e->SetNumberMode(true, goods->GetDecimals());
}

void InputPanel::SetLimits(int32_t minPoints, int32_t maxPoints) {
  minPoints_ = minPoints;
  maxPoints_ = maxPoints;
}

// Only the stop's own edit is written here, because Show leaves that one out. On an inactive panel
// Recalculate returns early, so the other two edits keep their old text.
void InputPanel::SetStop(const order_ref::Stop& stop) {
  stop_ = stop;
  switch (stop_.field) {
    case StopField::kPrice: Write(price_, stop_.priceText); break;
    case StopField::kProfit: Write(profit_, stop_.profitText); break;
    default: Write(points_, stop_.pointsText); break;
  }
  Recalculate();
}

bool InputPanel::IsActive() const {
  return container_ && container_->IsVisible(true) && !container_->IsDisabled(true);
}

order_ref::Stop InputPanel::GetStop() const {
  if (IsActive()) return stop_;
  order_ref::Stop none;
  // Cleared explicitly, so that an inactive panel answers with empty points whatever text a new
  // Stop starts with.
  none.pointsText.clear();
  return none;
}

kit::SWindow* InputPanel::EditOf(StopField field) const {
  switch (field) {
    case StopField::kPoints: return points_;
    case StopField::kPrice: return price_;
    case StopField::kProfit: return profit_;
    default: return nullptr;
  }
}

void InputPanel::OnFocus(StopField field) {
  if (writing_ || !IsActive()) return;
  // An edit left empty beside a wrong value holds nothing to stand for the stop: the wrong value
  // stays the stop, marked, until the trader types anew.
  if (!valid_ && EditOf(field) && EditOf(field)->GetWindowText(true).empty()) return;
  stop_.field = field;
}

void InputPanel::OnChange(StopField field) {
  if (writing_ || !IsActive()) return;
  // Typing into an edit makes it the edited field (also one focused while the stop was wrong).
  if (field != stop_.field) {
    // A change in an edit without the focus is not the trader's typing and must not take over the
    // stop.
    if (!EditOf(field) || !EditOf(field)->IsFocused()) return;
    stop_.field = field;
  }
  const std::string text = kit::WToUtf8(EditOf(field)->GetWindowText(true));
  switch (field) {
    case StopField::kPoints: stop_.pointsText = text; break;
    case StopField::kPrice: stop_.priceText = text; break;
    case StopField::kProfit: stop_.profitText = text; break;
    default: return;
  }
  Recalculate();
  if (onChange_) onChange_();
}

void InputPanel::Recalculate() {
  if (!IsActive()) {
    valid_ = true;
    return;
  }
  // Validity is derived afresh each time: a stop that was wrong and is now right frees the order.
  const bool computed = calc_ ? calc_(stop_) : order_ref::CalcStop(stop_, basis_);
  // The range test counts only after a successful calculation, since points may be left over from
  // an earlier stop otherwise.
  valid_ = computed && stop_.points >= minPoints_ && stop_.points <= maxPoints_;
  // The order of the tests matters: a failed calculation is told as missing before points is
  // looked at. With limits 50 to 300, a distance of 20 gives kOutOfRange and one of -5 gives
  // kBeyondPrice.
  fault_ = valid_ ? Fault::kNone : !computed ? Fault::kMissing : stop_.points < 0 ? Fault::kBeyondPrice : Fault::kOutOfRange;
  Show(valid_);
}

void InputPanel::MarkError() {
  // Falls back to the points edit when the edited field has no edit. The mark lasts until the next
  // Show or slider value sets the error states again.
  if (kit::SWindow* edit = EditOf(stop_.field) ? EditOf(stop_.field) : points_)
    if (auto* e = dynamic_cast<kit::SEdit*>(edit)) e->SetErrorState(true);
}

void InputPanel::Show(bool valid) {
  for (StopField f : {StopField::kPoints, StopField::kPrice, StopField::kProfit}) {
    kit::SWindow* edit = EditOf(f);
    if (!edit) continue;
    if (auto* e = dynamic_cast<kit::SEdit*>(edit)) e->SetErrorState(!valid && f == stop_.field);
    if (f == stop_.field) continue;  // the edit being typed into is never rewritten
    const std::string& text = f == StopField::kPoints  ? stop_.pointsText
                              : f == StopField::kPrice ? stop_.priceText
                                                       : stop_.profitText;
    // A wrong stop empties the other two edits, so no figures of an earlier stop stay beside it.
    // OnFocus relies on this: an empty edit next to a wrong value does not become the edited
    // field.
    Write(edit, valid ? text : std::string());
  }
}

void InputPanel::Write(kit::SWindow* edit, const std::string& text) {
  if (!edit) return;
  // While this is set, OnFocus and OnChange return at once; without it a derived value could be
  // read back as a new stop.
  writing_ = true;
  edit->SetWindowText(std::string_view(text));
  writing_ = false;
}

void InputPanel::OnSliderButton(StopField field) {
  kit::SWindow* edit = EditOf(field);
  kit::SHostWnd* host = edit ? edit->GetHostWnd() : nullptr;
  if (!host || !IsActive()) return;
  const char* codes[] = {"2_1_39", "2_1_41", "2_1_43"};
  const std::string side = basis_.stopLoss ? "0" : "1";
  // The index needs the three fields to be numbered 1 to 3, in the order of the codes.
  CUATracker::GetInstance().Track(codes[static_cast<int>(field) - 1], side.c_str());
  // The slider may outlive the panel. alive_ goes with the panel, the weak pointer then expires,
  // and the callback no longer touches this.
  std::weak_ptr<bool> alive = alive_;
  auto* slider = new XSliderWnd([this, alive, field](double x) {
    if (!alive.expired()) OnSliderValue(field, x);
  });
  if (!slider->Create(host->GetHwnd(), win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW)) {
    delete slider;
    return;
  }
  // Set only once the slider's window exists, so a failed Create leaves the edited field as it
  // was.
  stop_.field = field;
  // The slider works in points, whichever edit's button was pressed.
  slider->SetRange(minPoints_, maxPoints_, stop_.points);
  const kit::CRect rc = edit->GetWindowRect();
  win::POINT pt{rc.left, rc.bottom + 2};
  // The edit's rectangle is relative to the host window, while a popup is placed in screen
  // coordinates.
  win::ClientToScreen(host->GetHwnd(), &pt);
  win::SetWindowPos(slider->GetHwnd(), nullptr, pt.x, pt.y, rc.Width(), 40, win::SWP_NOZORDER | win::SWP_SHOWWINDOW);
  win::SetFocus(slider->GetHwnd());
}

void InputPanel::OnSliderValue(StopField field, double position) {
  const char* codes[] = {"2_1_40", "2_1_42", "2_1_44"};
  const std::string side = basis_.stopLoss ? "0" : "1";
  CUATracker::GetInstance().Track(codes[static_cast<int>(field) - 1], side.c_str());
  // Works on a copy: if the position cannot be calculated, stop_ and the edits stay as they were.
  order_ref::Stop stop = stop_;
  stop.field = StopField::kPoints;
  // Adding 0.5 before the cut rounds to the nearest point: 12.4 becomes 12 and 12.5 becomes 13.
  stop.pointsText = std::to_string(static_cast<int32_t>(position + 0.5));
  if (!order_ref::CalcStop(stop, basis_)) return;
  // The calculation ran from points; the button's field is now put back as the edited one, so the
  // error mark and later recalculations go by that edit.
  stop.field = field;
  stop_ = stop;
  valid_ = stop_.points >= minPoints_ && stop_.points <= maxPoints_;
  fault_ = valid_ ? Fault::kNone : Fault::kOutOfRange;
  for (StopField f : {StopField::kPoints, StopField::kPrice, StopField::kProfit}) {
    kit::SWindow* edit = EditOf(f);
    if (auto* e = dynamic_cast<kit::SEdit*>(edit)) e->SetErrorState(!valid_ && f == field);
    // Unlike Show, this writes the edited field too, as its text did not come from typing.
    Write(edit, f == StopField::kPoints ? stop_.pointsText : f == StopField::kPrice ? stop_.priceText : stop_.profitText);
  }
  if (onChange_) onChange_();
}
