/*
 * Supplies the holdings windows with their common helpers: creating child panes, posting to the
 * main window, refilling and ranking filter combos, and setting row cells. Apart from the single
 * HoldingsShell, the helpers keep no state; FillCombo reports its refill through a flag the caller
 * owns. The combo helpers work with the pane's selection handlers, which do the actual filtering.
 */
#include "trade/HoldingsUi.h"

#include <functional>
#include <vector>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "net/CUATracker.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

// Created on the first call and shared by all callers, so a hook installed once serves every
// holdings window.
HoldingsShell& HoldingsShell::Get() {
  static HoldingsShell shell;
  return shell;
}

namespace holdings_ui {

win::HWND CreateChildPane(kit::SHostWnd& pane, win::HWND parent) {
  win::HWND hwnd = pane.Create(parent, win::WS_CHILD | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN);
  // Sent, not posted: the pane has handled its initialisation before the caller receives the
  // handle.
  if (hwnd) win::SendMessage(hwnd, win::WM_INITDIALOG, 0, 0);
  return hwnd;
}

std::wstring Tr(std::wstring_view id) { return kit::SApplication::Get().Translate(id); }

void Track(const char* code, const std::string& ext) { CUATracker::GetInstance().Track(code, ext.c_str()); }

bool PostToMain(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  win::HWND main = AppServices::GetMainHwnd();
  // IsWindow rejects a handle whose window is already gone. False means nothing was queued, so the
  // caller still owns whatever the parameters point to.
  return main && win::IsWindow(main) && win::PostMessage(main, msg, wParam, lParam);
}

bool PostClosePosition(int64_t orderId, win::LPARAM confirm) {
  // WPARAM is only as wide as a pointer, so in a 32-bit process it could not hold the 64-bit id
  // itself. After a successful post the block belongs to the receiver and must not be touched
  // here.
  auto* id = new int64_t(orderId);
  if (PostToMain(WM_CLOSE_POSITION, reinterpret_cast<win::WPARAM>(id), confirm)) return true;
  delete id;
  return false;
}

// With "All, A, B" and B chosen (index 2), new items "All, B" give choose = 1 and the answer true,
// although the text is the same. If B is gone too, choose is 0. An empty list gives -1.
bool FillCombo(kit::SComboBox* combo, const std::vector<std::string>& items, bool& filling) {
  if (!combo) return false;
  const int oldIndex = combo->GetCurSel();
  const std::string oldText = ComboText(combo);
  bool same = combo->GetCount() == static_cast<int>(items.size());
  for (int i = 0; same && i < combo->GetCount(); ++i) same = kit::WToUtf8(combo->GetLBText(i)) == items[i];
  int choose = 0;
  if (oldIndex >= 0) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i] == oldText) {
        choose = static_cast<int>(i);
        break;
      }
    }
  }
  if (items.empty()) choose = -1;
  if (!same) {
    filling = true;
    combo->ResetContent();
    for (const std::string& item : items) combo->AddString(kit::Utf8ToW(item));
    combo->SetCurSel(choose);
    // The items are unchanged but the index is not: typically no choice yet (-1 becomes 0), or a
    // repeated text, where the first match is taken.
    filling = false;
  } else if (choose != oldIndex) {
    filling = true;
    combo->SetCurSel(choose);
    filling = false;
  }
  // The text is compared as well, since a vanished item 0 is replaced by a new item 0 without the
  // index changing.
  return choose != oldIndex || (oldIndex >= 0 && ComboText(combo) != oldText);
}

std::string ComboText(const kit::SComboBox* combo) {
  if (!combo || combo->GetCurSel() < 0) return {};
  return kit::WToUtf8(combo->GetLBText(combo->GetCurSel()));
}

void RankFilter(kit::SComboBox* filter) {
  if (!filter || filter->GetLayoutParam().optional <= 0) return;
  // Both values stay above 0, so the check above still recognises the filter as optional next
  // time.
  filter->SetAttribute("optional", filter->GetCurSel() > 0 ? "3" : "1");
}

void ReleaseHiddenFilters(kit::SHostWnd& pane) {
  pane.UpdateLayout();
  // Filters are collected first and reset after the walk, because a reset raises selection events
  // whose handlers reload the lists while the tree would still be being walked.
  std::vector<kit::SComboBox*> hidden;
  std::function<void(kit::SWindow*)> walk = [&](kit::SWindow* w) {
    auto* filter = dynamic_cast<kit::SComboBox*>(w);
    // Laid out empty in a row that has its width (a pane not sized yet has none to give).
    if (filter && filter->GetLayoutParam().optional > 0 && filter->GetCurSel() > 0 && filter->IsVisible(true) &&
        filter->GetParent() && filter->GetParent()->GetWindowRect().Width() > 0 && filter->GetWindowRect().Width() <= 0)
      hidden.push_back(filter);
    for (int i = 0; i < w->GetChildrenCount(); ++i) walk(w->GetChild(i));
  };
  walk(pane.GetRoot());
  for (kit::SComboBox* filter : hidden) filter->SetCurSel(0);
}

void SetChildText(kit::SWindow* row, const char* name, const std::wstring& text) {
  if (kit::SWindow* child = row ? row->FindChildByName(name) : nullptr) child->SetWindowText(text);
}

void SetChildVisible(kit::SWindow* row, const char* name, bool visible) {
  if (kit::SWindow* child = row ? row->FindChildByName(name) : nullptr) child->SetVisible(visible);
}

void SetChildSkin(kit::SWindow* row, const char* name, const wchar_t* skin) {
  if (kit::SWindow* child = row ? row->FindChildByName(name) : nullptr) child->SetAttribute(L"skin", skin);
}

// The first matching case wins: a closed copy hides all other marks, and isEntrust counts only
// together with isSelf. With isEntrust 1, isSelf 0 and copyId 7 the row gets the plain copy mark.
void SetCopyMark(kit::SWindow* row, int64_t copyIsClose, int64_t isEntrust, int64_t isSelf, int64_t copyId) {
  kit::SWindow* mark = row ? row->FindChildByName("img_copy_status") : nullptr;
  if (!mark) return;
  const wchar_t* skin = nullptr;
  const wchar_t* tip = nullptr;
  if (copyIsClose) skin = L"skin_icon_copy_close", tip = L"9_12";
  else if (isEntrust && isSelf) skin = L"skin_icon_copy_close", tip = L"9_10";
  else if (isSelf) skin = L"skin_icon_my_copy", tip = L"9_11";
  else if (copyId) skin = L"skin_icon_copy", tip = L"9_9";
  // Set both ways, so a panel bound again to an unmarked row does not keep the earlier mark.
  mark->SetVisible(skin != nullptr);
  if (!skin) return;
  mark->SetAttribute(L"skin", skin);
  mark->SetToolTipText(Tr(tip));
}

}  // namespace holdings_ui
