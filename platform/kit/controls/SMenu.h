#pragma once
// Pop-up menus from "SMenu:<name>" resources:
//   <menu><item id="101" text="2_51" check="1" disable="1"/><sep/><item id="106" text="..">
//     <item id="301" text=".." radio="1"/></item><item id="300" text=".."><mark id="1" text="4_new"/></item></menu>
// ("menuRoot"/"menuItem" tags are read the same way.) TrackPopupMenu shows the menu at a screen
// point and runs a modal loop until an item is chosen (its id is returned) or the menu is
// dismissed (0: Escape, or EndMenu). Texts are translated when shown. A "mark" of an item is a
// small badge after its text ("new"), hidden until shown (visible="1" or ShowItemMark).

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/Types.h"

namespace kit {

class SHostWnd;

struct SMenuMark {
  int id = 0;
  std::wstring text;
  bool visible = false;
};

struct SMenuItemData {
  int id = 0;
  std::wstring text;
  bool checked = false;
  bool disabled = false;
  bool radio = false;
  bool separator = false;
  std::vector<SMenuItemData> children;
  std::vector<SMenuMark> marks;
};

// TPM_RIGHTALIGN: the menu's right edge, not its left, stands at the point's x.
enum : unsigned { TPM_LEFTALIGN = 0x0000, TPM_RIGHTBUTTON = 0x0002, TPM_RIGHTALIGN = 0x0008, TPM_RETURNCMD = 0x0100 };

class SMenu {
 public:
  bool LoadMenu(std::string_view resId);
  bool LoadMenuXml(std::string_view xml);
  bool IsEmpty() const { return m_items.empty(); }
  std::vector<SMenuItemData>& Items() { return m_items; }

  // Deep search by id; null when absent.
  SMenuItemData* FindItem(int id);
  bool CheckMenuItem(int id, bool check);
  bool EnableMenuItem(int id, bool enable);
  bool SetItemText(int id, std::wstring_view text);
  // Shows or hides the mark markId of item itemId; false when either is absent.
  bool ShowItemMark(int itemId, int markId, bool show);
  bool DeleteMenu(int id);
  // Appends an item to the menu (parentId 0) or to an item's sub-menu.
  bool AppendItem(int parentId, const SMenuItemData& item);

  // The chosen id, 0 when dismissed. scale is the menu's scale in percent.
  int TrackPopupMenu(unsigned flags, int x, int y, win::HWND owner, int scale = 100);

  // The innermost open pop-up (for drivers and tests), and a way to dismiss every open menu.
  static SHostWnd* GetActivePopup();
  static void EndMenu();

 private:
  std::vector<SMenuItemData> m_items;
};

}  // namespace kit
