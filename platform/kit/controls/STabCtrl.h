#pragma once
// "tabctrl": pages ("page" children, each with a "title") of which one shows. A strip of
// "tabHeight" px (0: none) holds a button per page; clicking one, or SetCurSel from code, shows
// its page and fires EVT_TAB_SELCHANGED (11001) with the old and new index.

#include "platform/kit/SWindow.h"

namespace kit {

class STabPage : public SWindow {
 public:
  static constexpr const char* kClassName = "page";
  const char* GetObjectClass() const override { return kClassName; }
  std::wstring GetTitle() const;

 protected:
  HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;

 private:
  std::wstring m_title;
};

class STabCtrl : public SWindow {
 public:
  static constexpr const char* kClassName = "tabctrl";
  const char* GetObjectClass() const override { return kClassName; }

  int GetItemCount() const { return GetChildrenCount(); }
  int GetCurSel() const { return m_cur; }
  // False for an index out of range; selecting the current page again changes nothing.
  bool SetCurSel(int index);
  bool SetCurSel(std::string_view pageName);
  bool SetCurSelById(int pageId);
  SWindow* GetPage(int index) const { return GetChild(index); }
  SWindow* GetPage(std::string_view pageName) const;
  int GetPageIndex(std::string_view pageName) const;
  // Adds a page from XML ("<page title=..>...</page>"); returns its index or -1.
  int InsertItem(std::string_view xml, int index = -1);
  bool RemoveItem(int index);
  // The strip button of a page, host coordinates.
  CRect GetItemRect(int index) const;

  void UpdateChildrenPosition() override;
  void OnPaint(IRenderTarget* rt) override;
  void OnLButtonDown(CPoint pt, unsigned flags) override;
  void OnInitFinished() override;

 protected:
  HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;

 private:
  void ShowCurrent();
  int m_cur = 0;
  int m_tabHeight = 0;
  int m_tabWidth = 0;
  int m_tabInterval = 0;
  std::shared_ptr<ISkinObj> m_tabSkin;
};

}  // namespace kit
