// What the auto-complete drop-down (quote/XAutoCompleteDropDown) needs of the window that fills
// it: the list rows (a multi-column adapter), the filter for the typed text, the row chosen, and
// the row to mark when it opens. The sign-in dialog and the phone dialog are such adapters for
// their area codes; AreaCodeAdapter is a plain list of area codes.
//
// User-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "account/AreaCodeFilter.h"
#include "platform/kit/controls/Adapter.h"
#include "quote/XAutoCompleteDropDown.h"

class XAreaCodeAdapterBase : public XAutoCompleteAdapterBase {
 public:
  // The drop-down chose a row (a row beyond the list is ignored).
  virtual void OnItemSelected(int row) = 0;
  // The row to mark when the drop-down opens.
  virtual int GetSelectedIndex() = 0;

  void OnItemChosen(int row) final { OnItemSelected(row); }
  int GetInitialIndex() final { return GetSelectedIndex(); }

  // A click on an area-code box: the drop-down ("LAYOUT:XML_AREACODE_DROPWND") over this
  // adapter, 4 px below the box, owned by the box's window. Nothing while one is open.
  void OpenDropDown(kit::SWindow* box);
};

// Fills an area-code row from the template: "lb_code" shows "+" and the code, "lb_area" the
// country. Rows outside the list are left as they are.
void FillAreaCodeRow(const std::vector<AreaCodeItem>& rows, int position, kit::SItemPanel* item,
                     const pugi::xml_node& xmlTemplate);
// "lb_code" for column 0, "lb_area" for the others.
std::string AreaCodeColumnName(int column);
// The first row whose code is telCode; 0 when none is.
int AreaCodeRowOf(const std::vector<AreaCodeItem>& rows, const std::string& telCode);

class AreaCodeAdapter : public kit::SMcAdapterBase {
 public:
  std::vector<AreaCodeItem>& Items() { return items_; }
  int getCount() override { return static_cast<int>(items_.size()); }
  void getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) override {
    FillAreaCodeRow(items_, position, item, xmlTemplate);
  }
  // "+" and the code; empty for a row beyond the list.
  std::wstring getItemDesc(int position) override;
  std::string GetColumnName(int column) const override { return AreaCodeColumnName(column); }

 private:
  std::vector<AreaCodeItem> items_;
};
