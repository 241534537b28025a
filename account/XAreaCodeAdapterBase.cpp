#include "account/XAreaCodeAdapterBase.h"

#include "platform/kit/Text.h"
#include "platform/kit/controls/SItemPanel.h"

void FillAreaCodeRow(const std::vector<AreaCodeItem>& rows, int position, kit::SItemPanel* item,
                     const pugi::xml_node& xmlTemplate) {
  if (position < 0 || position >= static_cast<int>(rows.size()) || !item) return;
  if (item->GetChildrenCount() == 0) kit::InitPanel(item, xmlTemplate);
  if (kit::SWindow* code = item->FindChildByName("lb_code")) code->SetWindowText(AreaCodeText(rows[position].telCode));
  if (kit::SWindow* area = item->FindChildByName("lb_area")) area->SetWindowText(kit::Utf8ToW(rows[position].countryName));
}

std::string AreaCodeColumnName(int column) { return column == 0 ? "lb_code" : "lb_area"; }

int AreaCodeRowOf(const std::vector<AreaCodeItem>& rows, const std::string& telCode) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].telCode == telCode) return static_cast<int>(i);
  return 0;
}

std::wstring AreaCodeAdapter::getItemDesc(int position) {
  if (position < 0 || position >= static_cast<int>(items_.size())) return {};
  return AreaCodeText(items_[position].telCode);
}
