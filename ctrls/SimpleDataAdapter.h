#pragma once
// SimpleDataAdapter: feeds a list view (the drop-down of a combo box) from a list of texts. Each
// row is built from the list's item template (a plain label without one) and its element
// "lb_symbol" gets the text.
// SetItems notifies the attached lists only when the list really changed (order and repeats
// count). UI thread only; the owner keeps it in a shared pointer that the list shares.

#include <string>
#include <vector>

#include "platform/kit/controls/Adapter.h"

namespace kit {
class SComboBox;
}

class SimpleDataAdapter : public kit::SAdapterBase {
 public:
  int getCount() override { return static_cast<int>(m_items.size()); }
  void getView(int position, kit::SItemPanel* pItem, const pugi::xml_node& xmlTemplate) override;
  // Empty for a position past the end.
  std::wstring getItemDesc(int position) override;

  // UTF-8 texts.
  void SetItems(const std::vector<std::string>& items);
  const std::vector<std::string>& GetItems() const { return m_items; }

 private:
  std::vector<std::string> m_items;
};

// Refills a combo box whose drop-down list runs on the adapter and keeps the trader's choice: the
// same text stays chosen (at its new index), a vanished one falls back to entry 0, and with no
// choice yet entry 0 is chosen. A changed index raises the combo's selection event.
void RefillComboKeepSelection(kit::SComboBox* combo, SimpleDataAdapter& adapter, const std::vector<std::string>& items);
