#include "ctrls/SimpleDataAdapter.h"

#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SItemPanel.h"

void SimpleDataAdapter::getView(int position, kit::SItemPanel* pItem, const pugi::xml_node& xmlTemplate) {
  if (position < 0 || position > getCount()) return;
  if (pItem->GetChildrenCount() == 0) kit::InitPanel(pItem, xmlTemplate);
  // A list without a row template of its own (a combo box's drop-down) still shows its texts.
  if (pItem->GetChildrenCount() == 0) pItem->CreateChildren(R"(<text name="lb_symbol" pos="6,0,-0,-0"/>)");
  if (kit::SWindow* label = pItem->FindChildByName("lb_symbol")) label->SetWindowText(getItemDesc(position));
}

std::wstring SimpleDataAdapter::getItemDesc(int position) {
  if (position < 0 || position >= getCount()) return {};
  return kit::Utf8ToW(m_items[static_cast<size_t>(position)]);
}

void SimpleDataAdapter::SetItems(const std::vector<std::string>& items) {
  // Compared as sequences: a reordered list or one that repeats a text a different number of
  // times is a change the user must see.
  if (items == m_items) return;
  m_items = items;
  notifyDataSetChanged();
}

void RefillComboKeepSelection(kit::SComboBox* combo, SimpleDataAdapter& adapter, const std::vector<std::string>& items) {
  if (!combo) return;
  const int oldIndex = combo->GetCurSel();
  const std::string oldText = kit::WToUtf8(combo->GetLBText(oldIndex));
  adapter.SetItems(items);
  int index = 0;
  if (oldIndex >= 0)
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == oldText) {
        index = static_cast<int>(i);
        break;
      }
  if (index != oldIndex) combo->SetCurSel(index);
}
