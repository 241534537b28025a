/*
 * Edits the colour, width and style of one drawing in a pop-up, with a pen copy of the three
 * values in the window. The constructor or SetTarget loads the copy from the drawing, and Fill
 * shows it in the controls and the two lists, whose rows come from the adapters. A choice by the
 * user updates the copy, then the drawing, and then goes through Changed, which saves and repaints
 * the chart. Closing ends in OnFinalMessage, which writes the copy once more, saves only if
 * something differed, and deletes the object.
 */
#include "drawtool/XDrawToolLineStyleWnd.h"

#include "drawtool/CDrawTool.h"
#include "drawtool/DrawToolTheme.h"
#include "drawtool/DrawToolStyleParts.h"
#include "drawtool/IDrawToolsPanel.h"
#include "platform/kit/Events.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/win/Window.h"

namespace {

XDrawToolLineStyleWnd* g_currentLineStyleWnd = nullptr;

}  // namespace

XDrawToolLineStyleWnd* XDrawToolLineStyleWnd::Current() { return g_currentLineStyleWnd; }
void XDrawToolLineStyleWnd::SetCurrent(XDrawToolLineStyleWnd* wnd) { g_currentLineStyleWnd = wnd; }

// ---- the two lists ------------------------------------------------------------------------------

void LineSizeAdapter::getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) {
  // A list row can come back already built, so the template is applied only to an empty panel; the
  // sample is set either way, because the position may be new.
  if (item->GetChildrenCount() == 0) kit::InitPanel(item, xmlTemplate);
  if (kit::SWindow* sample = item->FindChildByName("line_size"))
    sample->SetAttribute("height", std::to_string(position + 1));
}

const char* LineStyleAdapter::StyleName(int style) {
  static const char* const kNames[] = {"solid", "dash", "dot", "dashdot", "dashdotdot"};
  // The index is checked before the table is read: 3 gives "dashdot", while -1 or 5 falls back to
  // "solid".
  return style >= 0 && style < 5 ? kNames[style] : kNames[0];
}

void LineStyleAdapter::getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) {
  if (item->GetChildrenCount() == 0) kit::InitPanel(item, xmlTemplate);
  if (kit::SWindow* sample = item->FindChildByName("line_style")) sample->SetAttribute("lineStyle", StyleName(position));
}

// ---- the window ---------------------------------------------------------------------------------

XDrawToolLineStyleWnd::XDrawToolLineStyleWnd(CBoxTool* target, IDrawToolOwner* owner)
    : SHostWnd("LAYOUT:XML_DRAW_TOOL_LINE_STYLE"),
      target_(target),
      owner_(owner),
      penColour_(drawtheme::Color("x_def_drawtool_line_color")) {
  // Without a target the theme colour, width 1 and style 0 remain.
  if (target_) {
    penColour_ = target_->GetColor() & 0x00FFFFFFu;
    penWidth_ = target_->GetSize();
    penStyle_ = target_->GetStyle();
  }
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_line_size", [this](kit::EventArgs* e) {
    OnWidth(static_cast<kit::SComboBox*>(e->sender)->GetCurSel());
    return true;
  });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_line_style", [this](kit::EventArgs* e) {
    OnStyle(static_cast<kit::SComboBox*>(e->sender)->GetCurSel());
    return true;
  });
  OnCommand("btn_del", [this] { OnDelete(); });
  OnCommand("ck_lock", [this] { OnLock(); });
  OnCommand("btn_color", [this] { OnColor(); });
}

XDrawToolLineStyleWnd::~XDrawToolLineStyleWnd() {
  if (g_currentLineStyleWnd == this) g_currentLineStyleWnd = nullptr;
}

void XDrawToolLineStyleWnd::SetTarget(CBoxTool* target, IDrawToolOwner* owner) {
  target_ = target;
  owner_ = owner;
  // The pen copy must follow the new drawing, or OnFinalMessage would stamp the former drawing's
  // look on it. The controls are not touched here; Fill does that.
  if (target_) {
    penColour_ = target_->GetColor() & 0x00FFFFFFu;
    penWidth_ = target_->GetSize();
    penStyle_ = target_->GetStyle();
  }
}

void XDrawToolLineStyleWnd::Fill() {
  // Setting an adapter or a selection can raise the same change event as a user's choice. The flag
  // makes OnWidth and OnStyle ignore it, so that merely showing a drawing neither saves nor tracks
  // a change.
  filling_ = true;
  if (auto* sizes = FindChildByName2<kit::SComboBox>("cb_line_size")) {
    sizes->SetAdapter(sizes_);
    // List positions start at 0 and widths at 1, so a width of 3 selects item 2; OnWidth adds the
    // 1 back.
    sizes->SetCurSel(penWidth_ - 1);
  }
  if (auto* styles = FindChildByName2<kit::SComboBox>("cb_line_style")) {
    styles->SetAdapter(styles_);
    styles->SetCurSel(penStyle_);
  }
  filling_ = false;
  if (kit::SWindow* sample = FindChildByName("line_size")) sample->SetAttribute("height", std::to_string(penWidth_));
  if (kit::SWindow* sample = FindChildByName("line_style"))
    sample->SetAttribute("lineStyle", LineStyleAdapter::StyleName(penStyle_));
  drawwnd::ShowLock(FindChildByName("ck_lock"), target_ && target_->IsLocked());
  if (kit::SWindow* swatch = FindChildByName("line_color"))
    swatch->SetAttribute("colorBkgnd", drawwnd::ColorText(penColour_));
  // Symbols have neither width nor line style.
  const bool lines = !target_ || target_->GetTypeName() != "symbol";
  // Visibility is set in both cases, so the rows return when Fill runs for another kind of drawing
  // after a symbol.
  for (const char* row : {"wnd_size", "wnd_style"})
    if (kit::SWindow* w = FindChildByName(row)) w->SetVisible(lines, true);
}

bool XDrawToolLineStyleWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                                 win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) Fill();
  // This key does the same as the delete button. The base handler is skipped, because OnDelete can
  // destroy the window and with it this object.
  if (msg == win::WM_KEYUP && wp == 46) {
    OnDelete();
    return true;
  }
  return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XDrawToolLineStyleWnd::Changed(const char* trackCode) {
  drawwnd::Track(trackCode, target_);
  if (!owner_) return;
  // Saved when made: a change must not wait for the chart's next save.
  owner_->SaveDrawings();
  if (IDrawToolsPanel* panel = owner_->GetPanel(); panel && panel->GetHwnd())
    win::InvalidateRect(panel->GetHwnd(), nullptr, win::FALSE);
}

void XDrawToolLineStyleWnd::OnWidth(int index) {
  // Negative means no selection. Index 2 gives a width of 3.
  if (index < 0 || filling_) return;
  penWidth_ = index + 1;
  if (kit::SWindow* sample = FindChildByName("line_size")) sample->SetAttribute("height", std::to_string(penWidth_));
  if (!target_) return;
  // Pen copy and drawing stay equal after each choice, so the comparison in OnFinalMessage finds
  // nothing left to save.
  target_->SetSize(penWidth_);
  Changed("1_45_2");
}

void XDrawToolLineStyleWnd::OnStyle(int index) {
  if (index < 0 || filling_) return;
  penStyle_ = index;
  if (kit::SWindow* sample = FindChildByName("line_style"))
    sample->SetAttribute("lineStyle", LineStyleAdapter::StyleName(penStyle_));
  if (!target_) return;
  target_->SetStyle(penStyle_);
  Changed("1_45_3");
}

void XDrawToolLineStyleWnd::OnColor() {
  gfx::COLORREF chosen = penColour_;
  std::weak_ptr<bool> alive = m_alive;
  const bool ok = ChooseDrawToolColor(m_hWnd, &chosen);
  // The alive test comes first, since the dialog can outlast the window; a cancelled dialog leaves
  // colour and drawing as they were.
  if (alive.expired() || !ok) return;
  if (kit::SWindow* swatch = FindChildByName("line_color")) swatch->SetAttribute("colorBkgnd", drawwnd::ColorText(chosen));
  penColour_ = chosen & 0x00FFFFFFu;
  if (!target_) return;
  target_->SetColor(penColour_);
  Changed("1_45_6");
}

void XDrawToolLineStyleWnd::OnDelete() {
  IDrawToolOwner* owner = owner_;
  CBoxTool* target = target_;
  if (!owner || !target) return;
  drawwnd::Track("1_45_5", target);
  // Detached before the removal: Close and OnFinalMessage both write to target_ when it is set,
  // and the drawing is no longer theirs to touch.
  target_ = nullptr;
  owner->RemoveTool(target);
  owner->SaveDrawings();
  // The window goes last: nothing of it is used after this.
  Close();
}

void XDrawToolLineStyleWnd::Close() {
  // The chart took the mouse when the window opened.
  win::ReleaseCapture();
  // Has to precede DestroyWindow, after which the object may already be deleted and target_
  // unreadable.
  if (target_) target_->SetEditing(false);
  if (m_hWnd) DestroyWindow();
}

void XDrawToolLineStyleWnd::OnLock() {
  if (!target_) return;
  target_->SetLocked(!target_->IsLocked());
  drawwnd::ShowLock(FindChildByName("ck_lock"), target_->IsLocked());
  if (owner_) owner_->SaveDrawings();
}

void XDrawToolLineStyleWnd::OnFinalMessage(win::HWND hwnd) {
  if (g_currentLineStyleWnd == this) g_currentLineStyleWnd = nullptr;
  if (target_) {
    target_->SetEditing(false);
    // Compared before the setters run, as afterwards the values would always match. A difference
    // means the drawing was altered elsewhere while the window was open; the window's values then
    // win and are saved.
    const bool changed = target_->GetColor() != penColour_ || target_->GetSize() != penWidth_ ||
                         target_->GetStyle() != penStyle_;
    target_->SetColor(penColour_);
    target_->SetSize(penWidth_);
    target_->SetStyle(penStyle_);
    target_ = nullptr;
    if (changed && owner_) owner_->SaveDrawings();
  }
  SHostWnd::OnFinalMessage(hwnd);
  // The window owns its object, so this must stay the last statement.
  delete this;
}
