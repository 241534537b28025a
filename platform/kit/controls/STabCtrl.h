#pragma once
// "tabctrl": pages ("page" children, each with a "title") of which one shows. A strip of
// "tabHeight" px (0: none; "tabAlign"="left" puts it in a column) holds a button per page; clicking one, or SetCurSel from code, shows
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

 protected:
  void ShowCurrent();
  int m_cur = 0;

 private:
  int m_tabHeight = 0;
  int m_tabWidth = 0;
  int m_tabInterval = 0;
  bool m_alignLeft = false;  // "tabAlign": the strip on the left instead of the top
  std::shared_ptr<ISkinObj> m_tabSkin;
};

// "reltabctrl": a tab control whose pages the program moves in and out as windows (a browser's
// pages follow their tabs between strips).
class SRelTabCtrl : public STabCtrl {
 public:
  static constexpr const char* kClassName = "reltabctrl";
  const char* GetObjectClass() const override { return kClassName; }
  // Index of the last page whose id is id, searching from the end; 0 when none matches.
  int FindPageById(int id) const;
  // Makes page a hidden child at position (-1: the end), sized to the page area. The current
  // index moves up when the page goes at or before it; with no current page it becomes current.
  // Native windows that the page took along (RemovePage) show in this control's host window.
  bool InsertPage(SWindow* page, int position = -1);
  // Takes the page out without destroying it; the caller owns it again. The current index moves
  // down when the page lay before it; when it was the current page, the first page shows. The
  // native windows of the page's realwnd elements stay alive (hidden) and go with it to the
  // container that takes it next; they end with the page when none does.
  bool RemovePage(SWindow* page);
};

}  // namespace kit
