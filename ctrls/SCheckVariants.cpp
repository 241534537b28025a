/*
 * Implements controls that hold a check mark as a bit of m_state and pick their skin frame from
 * that state while painting. The check box variants set the bit themselves when the mouse is
 * released inside them and then fire a command. The radio leaves clicks to its base class and
 * replaces painting, sizing and the text's state index.
 */
#include "ctrls/SCheckVariants.h"

#include <algorithm>
#include <cstdio>

#include "platform/kit/SApplication.h"
#include "platform/kit/Events.h"
#include "platform/kit/Text.h"

using namespace kit;

namespace {
// Anything but "0" and "false" in any letter case counts as checked, an empty value included.
bool CheckedValue(const std::string& v) {
  std::string l = ToLowerAscii(v);
  return l != "0" && l != "false";
}
}  // namespace

kit::HRESULT SCheckBox2::OnAttribute(const std::string& lname, const std::string& value, bool loading) {
  if (lname != "checked") return SWindow::OnAttribute(lname, value, loading);
  // The check bit goes into exactly one of the two masks, the first adding and the second removing
  // it, so the attribute can also uncheck, which a click cannot.
  ModifyState(CheckedValue(value) ? WndState_Check : 0, CheckedValue(value) ? 0 : WndState_Check, !loading);
  return loading ? S_FALSE : S_OK;
}

void SCheckBox2::OnLButtonUp(CPoint pt, unsigned flags) {
  // Worked out before the base handler runs, because that call may change m_state. The press must
  // have begun here and the release must fall inside m_rect.
  const bool click = (m_state & WndState_PushDown) && m_rect.PtInRect(pt) && !IsDisabled(true);
  if (click) {
    if (!IsChecked()) {
      ModifyState(WndState_Check, 0);
    } else if (ReportsRepeatedCheck()) {
      // Old and new state are the same value here, so a handler cannot detect this repeated click
      // by comparing them.
      EventStateChanged evt(this, m_state, m_state);
      evt.bubbleUp = false;
      FireEvent(evt);
    }
  }
  SWindow::OnLButtonUp(pt, flags);
  if (click) FireCommand();
}

void SCheckBox2::OnPaint(IRenderTarget* rt) {
  DrawBackground(rt, m_rect);
  if (m_skin) {
    const int state = SWindow::StateIndex();
    // With eight or more frames, a checked control in state 1 draws frame 5. With fewer, it draws
    // frame 2, or 3 when the state is 3.
    const int frame = !IsChecked() ? state : m_skin->GetStates() >= 8 ? 4 + state : state == 3 ? 3 : 2;
    m_skin->Draw(rt, m_rect, frame);
  }
  std::wstring text = GetWindowText();
  if (!text.empty()) DrawTextIn(rt, text, GetClientRect());
}

int SRadioBox2::StateIndex() const {
  if (IsChecked()) return 2;
  return SRadioBox::StateIndex();
}

void SRadioBox2::OnPaint(IRenderTarget* rt) {
  DrawBackground(rt, m_rect);
  const CRect client = GetClientRect();
  if (m_skin) {
    // Disabled wins over checked here, unlike in StateIndex: a checked, disabled radio draws frame
    // 3 while its state index is 2.
    int frame = IsDisabled(true) ? 3 : (IsChecked() || (m_state & WndState_PushDown)) ? 2 : (m_state & WndState_Hover) ? 1 : 0;
    // The tab's frame takes the whole control: its padding is room around the words, inside it.
    m_skin->Draw(rt, m_rect, frame);
  }
  if (m_iconSkin) {
    CSize size = m_iconSkin->GetSkinSize();
    CRect icon(client.left + m_iconPos.x, client.top + m_iconPos.y, client.left + m_iconPos.x + size.cx,
               client.top + m_iconPos.y + size.cy);
    // The qualified call bypasses the override above, so the icon follows the base radio's index
    // and not the forced 2.
    m_iconSkin->Draw(rt, icon, SRadioBox::StateIndex());
  }
  std::wstring text = GetWindowText();
  if (!text.empty()) {
    CRect rc = client;
    rc.left += m_textOffset;
    DrawTextIn(rt, text, rc);
  }
}

CSize SRadioBox2::GetDesiredSize(int maxWidth, int maxHeight) {
  CSize size = SWindow::GetDesiredSize(maxWidth, maxHeight);
  // Sized to its content, the control makes room for its own text where it draws it and for
  // the icon where it sits.
  const bool wrapW = m_layout.width.kind != kit::SizeSpec::Fixed;
  if (wrapW && !m_text.empty()) size.cx += m_textOffset;
  if (m_iconSkin) {
    const CSize icon = m_iconSkin->GetSkinSize();
    const CRect& pad = m_padding;
    // The icon sets a minimum and is not added to the text's width: padding 4 and 4, position 6
    // and a 16 wide icon need 30, so 20 grows to 30 and 50 stays.
    if (wrapW) size.cx = std::max<int>(size.cx, pad.left + m_iconPos.x + icon.cx + pad.right);
    if (m_layout.height.kind != kit::SizeSpec::Fixed)
      size.cy = std::max<int>(size.cy, pad.top + m_iconPos.y + icon.cy + pad.bottom);
  }
  return size;
}

kit::HRESULT SRadioBox2::OnAttribute(const std::string& lname, const std::string& value, bool loading) {
  if (lname == "iconskin") {
    m_iconSkin = SApplication::Get().GetSkin(value);
    return S_OK;
  }
  if (lname == "iconpos") {
    int x = m_iconPos.x, y = m_iconPos.y;
    // Numbers that cannot be read keep their current value: from (2,3), "5" gives (5,3).
    std::sscanf(value.c_str(), "%d,%d", &x, &y);
    m_iconPos = CPoint(x, y);
    return S_OK;
  }
  if (lname == "textoffset") {
    if (auto v = ParseInt(value)) m_textOffset = *v;
    return S_OK;
  }
  return SRadioBox::OnAttribute(lname, value, loading);
}

void SRadioBox2::OnStateChanged(uint32_t oldState, uint32_t newState) {
  SRadioBox::OnStateChanged(oldState, newState);
  // Hover, push and other changes stop here; only a flip of the check bit recolours the direct
  // children.
  if (!((oldState ^ newState) & WndState_Check)) return;
  const char* color = (newState & WndState_Check) ? "@color/x_btn_text_normal" : "@color/x_btn_text_disable";
  for (int i = 0; i < GetChildrenCount(); ++i) GetChild(i)->SetAttribute("colorText", color);
}
