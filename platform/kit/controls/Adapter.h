#pragma once
// Models of the list views: an adapter tells a list how many items it has and fills the row
// panel of an item from the list's template. Adapters outlive nothing: the list holds a shared
// reference. notifyDataSetChanged makes every list showing the adapter rebind its visible rows.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/Types.h"

namespace pugi { class xml_node; }

namespace kit {

class SItemPanel;

class ILvDataSetObserver {
 public:
  virtual ~ILvDataSetObserver() = default;
  virtual void onChanged() = 0;
  virtual void onInvalidated() = 0;
  virtual void OnItemChanged(int position) = 0;
};

class ILvAdapter {
 public:
  virtual ~ILvAdapter() = default;
  virtual void registerDataSetObserver(ILvDataSetObserver* observer) = 0;
  virtual void unregisterDataSetObserver(ILvDataSetObserver* observer) = 0;
  virtual int getCount() = 0;
  // Fills pItem for the item. A fresh panel has no children: build it from xmlTemplate first
  // (InitPanel does both).
  virtual void getView(int position, SItemPanel* pItem, const pugi::xml_node& xmlTemplate) = 0;
  virtual int getItemViewType(int /*position*/) { return 0; }
  virtual int getViewTypeCount() { return 1; }
  virtual intptr_t getItemData(int /*position*/) { return 0; }
  // Text of the item where a list shows one line for it (combo boxes).
  virtual std::wstring getItemDesc(int /*position*/) { return {}; }
  // Called once with the list's template before the first getView.
  virtual void InitByTemplate(const pugi::xml_node& /*xmlTemplate*/) {}
};

// Multi-column adapters also name the row element shown in each header column.
class IMcAdapter : public ILvAdapter {
 public:
  virtual std::string GetColumnName(int iCol) const = 0;
};

// Observer bookkeeping shared by the adapter bases.
template <class Base>
class TAdapterBase : public Base {
 public:
  void registerDataSetObserver(ILvDataSetObserver* o) override {
    if (std::find(m_observers.begin(), m_observers.end(), o) == m_observers.end()) m_observers.push_back(o);
  }
  void unregisterDataSetObserver(ILvDataSetObserver* o) override { std::erase(m_observers, o); }
  void notifyDataSetChanged() {
    for (auto* o : std::vector<ILvDataSetObserver*>(m_observers)) o->onChanged();
  }
  void notifyDataSetInvalidated() {
    for (auto* o : std::vector<ILvDataSetObserver*>(m_observers)) o->onInvalidated();
  }
  void notifyItemDataChanged(int position) {
    for (auto* o : std::vector<ILvDataSetObserver*>(m_observers)) o->OnItemChanged(position);
  }

 private:
  std::vector<ILvDataSetObserver*> m_observers;
};

using SAdapterBase = TAdapterBase<ILvAdapter>;
using SMcAdapterBase = TAdapterBase<IMcAdapter>;

// Builds a fresh panel from the template; call at the start of getView.
void InitPanel(SItemPanel* pItem, const pugi::xml_node& xmlTemplate);

}  // namespace kit
