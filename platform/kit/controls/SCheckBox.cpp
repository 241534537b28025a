/*
 * Draws and switches check boxes and radios, whose click first changes the state and then fires
 * the command, so a handler already sees the new state. A radio's SetCheck clears the rest of its
 * group through ForEachInGroup, which also serves GetGroupChecked. SRadioGroup looks only at its
 * direct children and leaves the clearing to the radio.
 */
#include "platform/kit/controls/SCheckBox.h"

#include <vector>

#include "platform/kit/SSkin.h"
#include "platform/kit/UiDefExtras.h"

namespace kit {

SCheckBox::SCheckBox() { m_textAlign = DT_LEFT | DT_VCENTER | DT_SINGLELINE; }

void SCheckBox::OnClick() {
  SetCheck(!IsChecked());
  FireCommand();
}

void SCheckBox::OnPaint(IRenderTarget* rt) {
  DrawBackground(rt, m_rect);
  // The mark sits at the left edge, centred in height: in a row 20 high it starts (20 - 14) / 2 =
  // 3 below the top.
  CRect box(m_rect.left, m_rect.top + (m_rect.Height() - kBox) / 2, m_rect.left + kBox,
            m_rect.top + (m_rect.Height() - kBox) / 2 + kBox);
  SkinPtr mark = m_skin ? m_skin : GetBuiltinSkin(IsClass("radio") ? kSysRadioSkin : kSysCheckboxSkin);
  if (mark) {
    // Frames: unchecked states first, then checked ones when the skin has them.
    int states = mark->GetStates();
    // With 8 or more frames, a checked mark in state 1 uses frame 4 + 1 = 5. With 2 to 7 frames
    // only checked or not is shown, as frame 1 or 0, and a single frame serves both.
    int frame = IsChecked() ? (states >= 8 ? 4 + StateIndex() : states >= 2 ? 1 : 0) : (states >= 8 ? StateIndex() : 0);
    mark->Draw(rt, box, frame);
  } else {
    rt->FillSolidRect(box, RGBA(255, 255, 255));
    rt->DrawRectangle(box, IsDisabled(true) ? RGBA(200, 200, 200) : RGBA(120, 120, 120));
    if (IsChecked()) {
      CRect in = box;
      in.DeflateRect(3, 3, 3, 3);
      rt->FillSolidRect(in, RGBA(46, 98, 255));
    }
  }
  std::wstring text = GetWindowText();
  if (!text.empty()) {
    CRect rc = GetClientRect();
    rc.left = box.right + 4;
    DrawTextIn(rt, text, rc);
  }
}

CSize SCheckBox::GetDesiredSize(int maxWidth, int maxHeight) {
  CSize sz = SWindow::GetDesiredSize(maxWidth, maxHeight);
  // Matches OnPaint, which starts the text 4 units after the mark; the height grows only when the
  // text is lower than the mark.
  if (m_layout.width.kind != SizeSpec::Fixed) sz.cx += kBox + 4;
  if (m_layout.height.kind != SizeSpec::Fixed && sz.cy < kBox) sz.cy = kBox;
  return sz;
}

HRESULT SRadioBox::OnAttribute(const std::string& n, const std::string& v, bool loading) {
  if (n == "group") {
    m_group = v;
    return S_FALSE;
  }
  return SCheckBox::OnAttribute(n, v, loading);
}

// A named group spans the element tree the radio lives in (its host's, or one list row's), so
// radios laid out under different parents still make one choice; radios without a name group
// with their siblings.
template <class F>
void SRadioBox::ForEachInGroup(F&& f) const {
  // A radio outside any tree has no group, so SetCheck then changes only the radio itself.
  if (!m_parent) return;
  if (m_group.empty()) {
    for (int i = 0; i < m_parent->GetChildrenCount(); ++i)
      if (auto* r = dynamic_cast<SRadioBox*>(m_parent->GetChild(i)); r && r->m_group.empty()) f(r);
    return;
  }
  std::vector<SWindow*> pending{const_cast<SRadioBox*>(this)->GetRoot()};
  while (!pending.empty()) {
    SWindow* w = pending.back();
    pending.pop_back();
    if (auto* r = dynamic_cast<SRadioBox*>(w); r && r->m_group == m_group) f(r);
    // Children are pushed last to first so that the stack yields them first to last; radios are
    // thus visited in tree order, which decides which one GetGroupChecked finds first.
    for (int i = w->GetChildrenCount() - 1; i >= 0; --i) pending.push_back(w->GetChild(i));
  }
}

void SRadioBox::SetCheck(bool check) {
  if (check) {
    ForEachInGroup([this](SRadioBox* other) {
      // Calls the base version on purpose: the radio's own SetCheck is for group work, and
      // clearing one radio needs none. The others are cleared before this one is set, so two are
      // not checked at once on the way.
      if (other != this && other->IsChecked()) other->SWindow::SetCheck(false);
    });
  }
  SWindow::SetCheck(check);
}

SRadioBox* SRadioBox::GetGroupChecked() const {
  if (!m_parent) return IsChecked() ? const_cast<SRadioBox*>(this) : nullptr;
  SRadioBox* checked = nullptr;
  ForEachInGroup([&checked](SRadioBox* r) {
    if (!checked && r->IsChecked()) checked = r;
  });
  return checked;
}

// Replaces the check box's toggle, which would uncheck a checked radio and leave the group without
// a choice.
void SRadioBox::OnClick() {
  // Clicking a checked radio keeps it checked but still reports the command.
  if (!IsChecked()) SetCheck(true);
  FireCommand();
}

SRadioBox* SRadioGroup::GetChecked() const {
  for (SWindow* c : m_children)
    if (auto* r = dynamic_cast<SRadioBox*>(c); r && r->IsChecked()) return r;
  return nullptr;
}

bool SRadioGroup::Check(int id) {
  for (SWindow* c : m_children)
    if (auto* r = dynamic_cast<SRadioBox*>(c); r && r->GetID() == id) {
      // Goes through the radio's own SetCheck, so what gets cleared follows its group name and,
      // for a named group, can lie outside this container.
      r->SetCheck(true);
      return true;
    }
  return false;
}

}  // namespace kit
