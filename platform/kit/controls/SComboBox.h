#pragma once
// "combobox": shows the text of its selected item and drops down a list view of its items below
// itself. Items come from <items><item text=".." data=".."/></items> or from an adapter with the
// <template> given inside the combo box. "itemHeight" (rows of the drop-down), "dropHeight",
// "dropWidth" (a list wider than the box, its right edge under the box's).
// Changing the selection, by the user or from code, fires EVT_CB_SELCHANGE (19000); opening the
// list fires EVT_CB_DROPDOWN. Setting a text selects the first item that begins with it.

#include <memory>
#include <string>
#include <vector>

#include "platform/kit/SWindow.h"
#include "platform/kit/controls/Adapter.h"

namespace kit {

class SListView;
class SHostWnd;

class SComboBox : public SWindow {
 public:
  static constexpr const char* kClassName = "combobox";
  const char* GetObjectClass() const override { return kClassName; }
  SComboBox();
  ~SComboBox() override;

  // Items without an adapter of the program's.
  int AddString(std::wstring_view text, intptr_t data = 0);
  bool DeleteString(int index);
  void ResetContent();
  void SetAdapter(std::shared_ptr<ILvAdapter> adapter);
  ILvAdapter* GetAdapter() const { return m_adapter.get(); }
  int GetCount() const;
  std::wstring GetLBText(int index) const;
  intptr_t GetItemData(int index) const;

  int GetCurSel() const { return m_cur; }
  // -1 clears; false for an index out of range.
  bool SetCurSel(int index);
  // The first item whose text starts with prefix, from start; -1 when none.
  int FindString(std::wstring_view prefix, int start = 0) const;

  void DropDown();
  void CloseUp();
  bool IsDropped() const { return m_dropped; }
  // The drop-down's list (it exists before the first drop too).
  SListView* GetListView() const { return m_list; }
  SHostWnd* GetDropDownWnd() const { return m_drop.get(); }

  void OnPaint(IRenderTarget* rt) override;
  void OnLButtonDown(CPoint pt, unsigned flags) override;
  bool OnKeyDown(unsigned vk, unsigned flags) override;

 protected:
  HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;
  bool CreateChildrenFromXml(const pugi::xml_node& node) override;
  void OnTextSet() override;
  void OnDestroy() override;

 private:
  class Items;
  std::shared_ptr<Items> m_items;
  std::shared_ptr<ILvAdapter> m_adapter;
  std::unique_ptr<SListView> m_ownedList;  // until the drop-down window takes it
  SListView* m_list = nullptr;
  std::unique_ptr<SHostWnd> m_drop;
  int m_cur = -1;
  int m_dropHeight = 200;
  int m_dropWidth = 0;
  bool m_dropped = false;
  bool m_settingText = false;
  unsigned m_closedAtPress = 0;
};

}  // namespace kit
