#pragma once
// Every event an element can fire. An event first reaches the subscribers of its sender, then,
// unless stopped, bubbles to the host window's event map. Ids are fixed: the program compares them.

#include <cstdint>
#include <string>

#include "platform/kit/Types.h"

namespace kit {

class SWindow;

enum : int {
  EVT_SETFOCUS = 8100,
  EVT_KILLFOCUS = 8101,
  EVT_STATECHANGED = 8102,
  EVT_INIT_FINISH = 8103,
  EVT_CMD = 10000,
  EVT_CTXMENU = 10001,
  EVT_SCROLL = 10004,
  EVT_ITEMPANEL_HOVER = 10010,
  EVT_ITEMPANEL_LEAVE = 10011,
  EVT_VISIBLE_ITEMS_CHANGED = 10012,
  EVT_TAB_SELCHANGED = 11001,
  EVT_LV_SELCHANGED = 15101,
  EVT_LV_ITEMCLICK = 15102,
  EVT_LV_ITEMDBCLICK = 15103,
  EVT_RE_NOTIFY = 16000,
  EVT_SLIDER_POS = 17000,
  EVT_HEADER_CLICK = 18000,
  EVT_HEADER_ITEMCHANGED = 18002,
  EVT_HEADER_ITEMSWAP = 18003,
  EVT_CB_SELCHANGE = 19000,
  EVT_CB_DROPDOWN = 19001,
};

// Rich-edit notification codes carried by EVT_RE_NOTIFY.
enum : int { EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300 };

struct EventArgs {
  explicit EventArgs(int id_, SWindow* sender_ = nullptr) : id(id_), sender(sender_) {}
  virtual ~EventArgs() = default;
  int id;
  SWindow* sender;
  int idFrom = 0;             // element id of the sender
  std::string nameFrom;       // element name of the sender
  bool bubbleUp = true;       // a subscriber clears it to stop the event at the sender
  int handled = 0;            // number of handlers that took it
  // Set when the sender lives in a list row: the row's panel and index.
  SWindow* itemPanel = nullptr;
  int itemIndex = -1;
};

struct EventCmd : EventArgs { explicit EventCmd(SWindow* s) : EventArgs(EVT_CMD, s) {} };

struct EventStateChanged : EventArgs {
  EventStateChanged(SWindow* s, uint32_t o, uint32_t n) : EventArgs(EVT_STATECHANGED, s), oldState(o), newState(n) {}
  uint32_t oldState, newState;
};

struct EventCtxMenu : EventArgs {
  EventCtxMenu(SWindow* s, CPoint p) : EventArgs(EVT_CTXMENU, s), pt(p) {}
  CPoint pt;
};

struct EventScroll : EventArgs {
  EventScroll(SWindow* s, bool v, int code, int p) : EventArgs(EVT_SCROLL, s), vertical(v), sbCode(code), pos(p) {}
  bool vertical;
  int sbCode;
  int pos;
};

struct EventItemPanel : EventArgs { using EventArgs::EventArgs; };

struct EventVisibleItems : EventArgs {
  EventVisibleItems(SWindow* s, int f, int e) : EventArgs(EVT_VISIBLE_ITEMS_CHANGED, s), first(f), end(e) {}
  int first, end;  // [first, end)
};

struct EventTabSelChanged : EventArgs {
  EventTabSelChanged(SWindow* s, int o, int n) : EventArgs(EVT_TAB_SELCHANGED, s), oldSel(o), newSel(n) {}
  int oldSel, newSel;
};

struct EventLVSelChanged : EventArgs {
  EventLVSelChanged(SWindow* s, int o, int n) : EventArgs(EVT_LV_SELCHANGED, s), oldSel(o), newSel(n) {}
  int oldSel, newSel;
};

struct EventLVItem : EventArgs {
  EventLVItem(int id_, SWindow* s, int item) : EventArgs(id_, s), iItem(item) {}
  int iItem;
};

struct EventRENotify : EventArgs {
  EventRENotify(SWindow* s, int code) : EventArgs(EVT_RE_NOTIFY, s), iNotify(code) {}
  int iNotify;
};

struct EventSliderPos : EventArgs {
  EventSliderPos(SWindow* s, double p) : EventArgs(EVT_SLIDER_POS, s), pos(p) {}
  double pos;
};

struct EventHeaderItemChanged : EventArgs {
  EventHeaderItemChanged(SWindow* s, int item, int width) : EventArgs(EVT_HEADER_ITEMCHANGED, s), iItem(item), nWidth(width) {}
  int iItem, nWidth;
};

struct EventHeaderItemSwap : EventArgs {
  EventHeaderItemSwap(SWindow* s, int o, int n) : EventArgs(EVT_HEADER_ITEMSWAP, s), iOldIndex(o), iNewIndex(n) {}
  int iOldIndex, iNewIndex;
};

struct EventHeaderClick : EventArgs {
  EventHeaderClick(SWindow* s, int item) : EventArgs(EVT_HEADER_CLICK, s), iItem(item) {}
  int iItem;
};

struct EventCBSelChange : EventArgs {
  EventCBSelChange(SWindow* s, int sel) : EventArgs(EVT_CB_SELCHANGE, s), nCurSel(sel) {}
  int nCurSel;
};

}  // namespace kit
