/*
 * Supplies what the area-code adapters share: opening the drop-down under a box, filling rows and
 * finding a row by its code. The adapter itself is passed to the drop-down, which asks it for rows
 * and reports the choice back to it.
 */
#include "account/XAreaCodeAdapterBase.h"

#include "platform/kit/SHostWnd.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SItemPanel.h"

void XAreaCodeAdapterBase::OpenDropDown(kit::SWindow* box) {
  kit::SHostWnd* host = box ? box->GetHostWnd() : nullptr;
  if (XAutoCompleteDropDown::GetOpenInstance() || !host) return;
  kit::CRect rc = box->GetWindowRect();
  kit::CPoint corner(rc.left, rc.bottom + 4);
  // The box's rectangle is relative to its host window, while the pop-up is placed on the screen.
  host->ClientToScreen(corner);
  XAutoCompleteDropDown* drop =
      XAutoCompleteDropDown::Open("LAYOUT:XML_AREACODE_DROPWND", this, host->GetHwnd(), corner.x, corner.y);
  // An empty store list says so at once, not only after a search.
  if (kit::SWindow* tips = drop ? drop->FindChildByName("lb_no_symbol_tips") : nullptr)
    tips->SetVisible(getCount() == 0, true);
}

void FillAreaCodeRow(const std::vector<AreaCodeItem>& rows, int position, kit::SItemPanel* item,
                     const pugi::xml_node& xmlTemplate) {
  if (position < 0 || position >= static_cast<int>(rows.size()) || !item) return;
  // The template is expanded only for an empty panel; a panel used again keeps its children and
  // just gets new texts.
  if (item->GetChildrenCount() == 0) kit::InitPanel(item, xmlTemplate);
  if (kit::SWindow* code = item->FindChildByName("lb_code")) code->SetWindowText(AreaCodeText(rows[position].telCode));
  if (kit::SWindow* area = item->FindChildByName("lb_area")) area->SetWindowText(kit::Utf8ToW(rows[position].countryName));
}

std::string AreaCodeColumnName(int column) { return column == 0 ? "lb_code" : "lb_area"; }

// The comparison is exact, so "+44" does not find "44". The answer 0 can mean the first row, no
// match or an empty list, so callers must check it against the row count.
int AreaCodeRowOf(const std::vector<AreaCodeItem>& rows, const std::string& telCode) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].telCode == telCode) return static_cast<int>(i);
  return 0;
}

std::wstring AreaCodeAdapter::getItemDesc(int position) {
  if (position < 0 || position >= static_cast<int>(items_.size())) return {};
  return AreaCodeText(items_[position].telCode);
}
