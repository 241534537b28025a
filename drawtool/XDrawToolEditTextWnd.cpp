/*
 * Edits one text note in a pop-up that holds the pen colour and font size itself until it is
 * destroyed. Fill copies the note into the controls, and the handlers bound in the constructor
 * then change those copies, the lock or the owner's drawings. Losing the focus runs Commit, which
 * stores the text and lets the owner settle a note still being placed; Escape runs Cancel, which
 * stores no text. OnFinalMessage writes colour and size into the note, if target_ is still set,
 * and deletes the object. Commit and OnColor watch m_alive, since the object may be gone when
 * their outside calls return.
 */
#include "drawtool/XDrawToolEditTextWnd.h"

#include <memory>

#include "drawtool/DrawToolTheme.h"
#include "drawtool/DrawToolStyleParts.h"
#include "drawtool/IDrawToolsPanel.h"
#include "drawtool/tools/Marks.h"
#include "platform/kit/Events.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/win/Window.h"

namespace {

XDrawToolEditTextWnd* g_currentTextEditor = nullptr;

}  // namespace

XDrawToolEditTextWnd* XDrawToolEditTextWnd::Current() { return g_currentTextEditor; }
void XDrawToolEditTextWnd::SetCurrent(XDrawToolEditTextWnd* wnd) { g_currentTextEditor = wnd; }

XDrawToolEditTextWnd::XDrawToolEditTextWnd(CTextTool* target, IDrawToolOwner* owner)
    : SHostWnd("LAYOUT:XML_DRAW_TOOL_EDIT"),
      target_(target),
      owner_(owner),
      penColour_(drawtheme::Color("x_def_drawtool_line_color")) {
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_font_size", [this](kit::EventArgs* e) {
    OnFontSize(static_cast<kit::SComboBox*>(e->sender)->GetCurSel());
    return true;
  });
  OnCommand("btn_color", [this] { OnColor(); });
  OnCommand("btn_del", [this] { OnDelete(); });
  OnCommand("ck_lock", [this] { OnLock(); });
}

XDrawToolEditTextWnd::~XDrawToolEditTextWnd() {
  // The comparison leaves a newer window's registration alone; OnFinalMessage has normally cleared
  // its own already.
  if (g_currentTextEditor == this) g_currentTextEditor = nullptr;
}

// Only the pointers change. penColour_ and penSize_ keep their earlier values, which
// OnFinalMessage would write into the new note, so Fill has to follow.
void XDrawToolEditTextWnd::SetTarget(CTextTool* target, IDrawToolOwner* owner) {
  target_ = target;
  owner_ = owner;
}

void XDrawToolEditTextWnd::Fill() {
  if (target_) {
    // The default goes into the note itself, so that penSize_, the preview and the size list all
    // read 16 rather than 0.
    if (target_->GetFontSize() == 0) target_->SetFontSize(16);
    penColour_ = target_->GetColor() & 0x00FFFFFFu;
    penSize_ = target_->GetFontSize();
  }
  const std::string colour = drawwnd::ColorText(penColour_);
  if (kit::SWindow* swatch = FindChildByName("line_color")) swatch->SetAttribute("colorBkgnd", colour);
  if (kit::SWindow* edit = FindChildByName("et_input_text")) {
    edit->SetWindowText(target_ ? target_->GetText() : std::wstring());
    edit->SetAttribute("colorText", colour);
    edit->SetAttribute("font", "size:" + std::to_string(penSize_));
  }
  if (kit::SWindow* sizes = FindChildByName("cb_font_size")) sizes->SetWindowText(std::to_wstring(penSize_));
  drawwnd::ShowLock(FindChildByName("ck_lock"), target_ && target_->IsLocked());
  drawwnd::Track("1_45_27", target_);
}

bool XDrawToolEditTextWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                                win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      Fill();
      break;
    case win::WM_KILLFOCUS: {
      // The focus moving into a window of its own (the size list) is not leaving.
      const auto to = reinterpret_cast<win::HWND>(wp);
      // wp is the window receiving the focus; null counts as leaving. GetParent answers the owner
      // of a pop-up as well as the parent of a child, so both kinds are recognised.
      if (to && (to == m_hWnd || win::GetParent(to) == m_hWnd)) break;
      std::weak_ptr<bool> alive = m_alive;
      Commit();
      // The window is gone with the commit: nothing of it may be touched.
      if (alive.expired()) {
        result = 0;
        return true;
      }
      break;
    }
    case win::WM_KEYDOWN:
      if (wp == win::VK_ESCAPE) {
        Cancel();
        result = 0;
        return true;
      }
      break;
    default:
      break;
  }
  // Every key, the full stop too, is text for the edit: the window deletes only by its button.
  return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XDrawToolEditTextWnd::OnFontSize(int index) {
  // No selection (-1) or an index past the table changes nothing; index 3 gives 18. Only the
  // preview changes here, the note gets the size in OnFinalMessage.
  if (index < 0 || index >= static_cast<int>(std::size(kFontSizes))) return;
  penSize_ = kFontSizes[index];
  if (kit::SWindow* edit = FindChildByName("et_input_text")) edit->SetAttribute("font", "size:" + std::to_string(penSize_));
}

void XDrawToolEditTextWnd::OnColor() {
  // The colour dialog takes the focus, and with the flag still set that loss would commit the text
  // and close the window under the dialog.
  closeOnFocusLoss_ = false;
  gfx::COLORREF chosen = penColour_;
  std::weak_ptr<bool> alive = m_alive;
  const bool ok = ChooseDrawToolColor(m_hWnd, &chosen);
  // With the object deleted during the dialog, even resetting the flag would write to freed
  // memory. Otherwise the flag is restored before the result is looked at, so a cancelled choice
  // leaves the focus rule working.
  if (alive.expired()) return;
  closeOnFocusLoss_ = true;
  if (!ok) return;
  const std::string colour = drawwnd::ColorText(chosen);
  if (kit::SWindow* swatch = FindChildByName("line_color")) swatch->SetAttribute("colorBkgnd", colour);
  if (kit::SWindow* edit = FindChildByName("et_input_text")) edit->SetAttribute("colorText", colour);
  penColour_ = drawwnd::KitColor(colour);
  drawwnd::Track("1_45_26", target_);
}

void XDrawToolEditTextWnd::OnDelete() {
  IDrawToolOwner* owner = owner_;
  CTextTool* target = target_;
  if (!owner) return;
  drawwnd::Track("1_45_28", target);
  // Cleared before the removal, so that neither Commit nor OnFinalMessage, both reachable from
  // Close, writes into a note that has been removed.
  target_ = nullptr;
  owner->RemoveTool(target);
  owner->SaveDrawings();
  // The window goes last: nothing of it is used after this.
  Close();
}

void XDrawToolEditTextWnd::OnLock() {
  if (!target_) return;
  target_->SetLocked(!target_->IsLocked());
  drawwnd::ShowLock(FindChildByName("ck_lock"), target_->IsLocked());
  if (owner_) owner_->SaveDrawings();
}

void XDrawToolEditTextWnd::Commit() {
  if (!closeOnFocusLoss_ || !m_hWnd) return;
  // Also stops re-entry: a second loss of focus, caused by the calls below, returns at the top.
  closeOnFocusLoss_ = false;
  if (target_) {
    if (kit::SWindow* edit = FindChildByName("et_input_text")) target_->SetText(edit->GetWindowText());
    IDrawToolsPanel* panel = target_->GetPanel();
    if (panel && owner_) {
      if (panel->GetHwnd()) win::InvalidateRect(panel->GetHwnd(), nullptr, win::TRUE);
      std::weak_ptr<bool> alive = m_alive;
      CTextTool* text = target_;
      const bool keep = !text->GetText().empty();
      // A new note left empty is dropped by the manager: the window must not write into it later.
      if (!keep && owner_->GetPlacingTool() == text) target_ = nullptr;
      // The second argument is 0 to keep the note and 1 to drop it. The owner may close this
      // window inside the call, so no member is read until alive has been checked.
      owner_->CancelPending(panel->GetHwnd(), keep ? 0 : 1);
      if (alive.expired()) return;
    }
  }
  // When Close itself brought the loss of focus, destruction is already under way and must not be
  // started twice.
  if (!closing_) Close();
}

void XDrawToolEditTextWnd::Cancel() {
  // Nothing typed is kept; a new note is dropped (the manager then closes the window).
  closeOnFocusLoss_ = false;
  IDrawToolOwner* owner = owner_;
  // For a note still being placed the owner decides, and Close is not called here; an older note
  // only needs its window closed.
  if (owner && target_ && owner->GetPlacingTool() == target_) {
    owner->CancelPending(nullptr, 1);
    return;
  }
  Close();
}

void XDrawToolEditTextWnd::Close() {
  // Set before DestroyWindow, whose loss of focus can run Commit: the text is then stored without
  // a second Close.
  closing_ = true;
  if (m_hWnd) DestroyWindow();
}

void XDrawToolEditTextWnd::OnFinalMessage(win::HWND hwnd) {
  if (g_currentTextEditor == this) g_currentTextEditor = nullptr;
  // Null after a deletion or a dropped empty note, and then nothing is written or saved here.
  if (target_) {
    target_->SetEditing(false);
    target_->SetColor(drawwnd::KitColor(drawwnd::ColorText(penColour_)));
    target_->SetFontSize(penSize_);
    target_ = nullptr;
    if (owner_) {
      owner_->SaveDrawings();
      if (IDrawToolsPanel* panel = owner_->GetPanel(); panel && panel->GetHwnd())
        win::InvalidateRect(panel->GetHwnd(), nullptr, win::FALSE);
    }
  }
  SHostWnd::OnFinalMessage(hwnd);
  delete this;
}
