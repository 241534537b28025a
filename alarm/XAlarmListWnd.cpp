/*
 * Shows the alerts in rows_ as one table made of three lists, each fed by an adapter that reads
 * rows_ directly. Choosing a filter entry clears the rows and asks the store for that instrument's
 * alerts, which pass through SetAlarms to RefreshList. The refresh timer only asks the store to
 * fetch again, and the rows are re-read when WM_ALERTS_CHANGED arrives. Deletions are requested
 * elsewhere and never touch rows_ here. The flag syncing_ keeps a scroll or selection that is
 * copied to the sister lists from starting another round. OnInitDialog has to run before anything
 * else, since it makes the flag, finds the lists and creates the adapters.
 */
#include "alarm/XAlarmListWnd.h"

#include <algorithm>

#include "alarm/AlarmShell.h"
#include "alarm/XAlarmEditDlg.h"
#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/TimeUtil.h"
#include "base/UserDataMgr.h"
#include "ctrls/ListHeaderLayout.h"
#include "ctrls/UiText.h"
#include "ctrls/XMsgBox.h"
#include "ctrls/XTipsWnd.h"
#include "net/CUATracker.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/ItemLocator.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SHeaderCtrl.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SMCListView.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/kit/controls/SScrollBar.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"

namespace {

constexpr win::UINT_PTR kRefreshTimer = 1012;
constexpr unsigned kRefreshMs = 10000;
// The three lists share this one fixed height, so an equal scroll position shows equal rows: row 3
// starts at 96 in each of them.
constexpr int kRowHeight = 32;

using ua::Track;

// Posts rather than sends, so the calling event handler finishes before the main window acts.
// Without a live main window the request is dropped silently.
void PostToMain(win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (win::HWND main = AppServices::GetMainHwnd(); main && win::IsWindow(main)) win::PostMessage(main, msg, wp, lp);
}

// Builds the panel and answers whether position holds a row; a panel past the rows is hidden.
bool Bind(kit::SItemPanel* panel, const pugi::xml_node& xmlTemplate, int position, size_t count) {
  kit::InitPanel(panel, xmlTemplate);
  const bool row = position >= 0 && static_cast<size_t>(position) < count;
  panel->SetVisible(row);
  return row;
}

// A template that lacks the named child is simply left without that text.
void SetChildText(kit::SWindow* panel, const char* name, const std::wstring& text) {
  if (kit::SWindow* w = panel->FindChildByName(name)) w->SetWindowText(text);
}

}  // namespace

// The body: type with its icon, price, float range and expiry.
class XAlarmListWnd::BodyAdapter : public kit::SMcAdapterBase {
 public:
  // The adapter keeps no copy of the alerts. Whoever changes rows_ must call RefreshList
  // afterwards, or the list goes on with its old count and texts.
  explicit BodyAdapter(XAlarmListWnd& owner) : owner_(owner) {}
  int getCount() override { return static_cast<int>(owner_.rows_.size()); }
  void getView(int position, kit::SItemPanel* panel, const pugi::xml_node& xmlTemplate) override {
    if (!Bind(panel, xmlTemplate, position, owner_.rows_.size())) return;
    const AlarmItem& a = owner_.rows_[static_cast<size_t>(position)];
    SetChildText(panel, "lb_type", ui_text::Tr(a.buyType == 2 ? L"2_4" : L"2_3"));
    if (kit::SWindow* icon = panel->FindChildByName("img_buy_sell"))
      icon->SetAttribute("skin", a.buyType == 1 ? "skn_icon_sell" : "skn_icon_buy");
    SetChildText(panel, "lb_price", kit::Utf8ToW(a.customizedProfit));
    SetChildText(panel, "lb_range", kit::Utf8ToW(a.floatUpProfit) + ui_text::Tr(L"3_13"));
    SetChildText(panel, "lb_time", kit::Utf8ToW(FormatDateTime(a.expirationTime)));
  }
  // The bound 5 has to match the length of kColumns, so a new column means changing both. An index
  // outside the table yields an empty name.
  std::string GetColumnName(int col) const override {
    static const char* const kColumns[] = {"direction", "lb_price", "lb_range", "lb_time", "exx"};
    return col >= 0 && col < 5 ? kColumns[col] : "";
  }

 private:
  XAlarmListWnd& owner_;
};

// The fixed instrument column.
class XAlarmListWnd::SymbolAdapter : public kit::SMcAdapterBase {
 public:
  explicit SymbolAdapter(XAlarmListWnd& owner) : owner_(owner) {}
  int getCount() override { return static_cast<int>(owner_.rows_.size()); }
  void getView(int position, kit::SItemPanel* panel, const pugi::xml_node& xmlTemplate) override {
    if (!Bind(panel, xmlTemplate, position, owner_.rows_.size())) return;
    SetChildText(panel, "code", kit::Utf8ToW(owner_.rows_[static_cast<size_t>(position)].productName));
  }
  std::string GetColumnName(int col) const override { return col == 0 ? "code" : ""; }

 private:
  XAlarmListWnd& owner_;
};

// The fixed buttons column: a row's edit and delete carry the alert's pid. Outside its trading
// hours an instrument's alerts cannot be changed; the buttons tell why.
class XAlarmListWnd::OpAdapter : public kit::SMcAdapterBase {
 public:
  explicit OpAdapter(XAlarmListWnd& owner) : owner_(owner) {}
  int getCount() override { return static_cast<int>(owner_.rows_.size()); }
  void getView(int position, kit::SItemPanel* panel, const pugi::xml_node& xmlTemplate) override {
    if (!Bind(panel, xmlTemplate, position, owner_.rows_.size())) return;
    const AlarmItem& a = owner_.rows_[static_cast<size_t>(position)];
    kit::SWindow* edit = panel->FindChildByName("btn_edit");
    kit::SWindow* del = panel->FindChildByName("btn_del");
    if (edit) {
      edit->EnableWindow(a.opState != 2 && a.opLocked != 1);
      edit->SetUserData(a.id);
    }
    if (del) {
      del->EnableWindow(a.id >= 1);
      del->SetUserData(a.id);
    }
    IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(a.productCode);
    if (!goods) return;
    const bool closed = goods->IsTradingClosed();
    // While the instrument trades the text is empty, which also clears a tip that an earlier bind
    // left on these buttons.
    const std::wstring tip = closed ? kit::Utf8ToW(goods->GetStatusText()) : std::wstring();
    for (kit::SWindow* button : {edit, del}) {
      if (!button) continue;
      button->EnableWindow(!closed);
      button->SetToolTipText(tip);
    }
  }
  std::string GetColumnName(int col) const override {
    static const char* const kColumns[] = {"op_wnd", "ex"};
    return col >= 0 && col < 2 ? kColumns[col] : "";
  }

 private:
  XAlarmListWnd& owner_;
};

XAlarmListWnd::XAlarmListWnd(CAlarmDataMgr* store) : SHostWnd("LAYOUT:XML_ALARMLISTWND"), store_(store) {}

XAlarmListWnd::~XAlarmListWnd() = default;

// Resolved on every call, so a window made without a store of its own always works on the
// program's single one.
CAlarmDataMgr& XAlarmListWnd::Store() const { return store_ ? *store_ : CAlarmDataMgr::GetInstance(); }

// Leaves out the lists the layout does not contain, so the loops over the result need no null
// checks.
std::vector<kit::SMCListView*> XAlarmListWnd::Lists() const {
  std::vector<kit::SMCListView*> lists;
  for (kit::SMCListView* list : {symbols_, body_, ops_})
    if (list) lists.push_back(list);
  return lists;
}

// A case that returns true has fully answered the message; one that breaks lets the base class
// handle it as well, as WM_SIZE and foreign timers need.
bool XAlarmListWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                         win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      result = 0;
      return true;
    case win::WM_TIMER:
      if (wp != kRefreshTimer) break;
      // The broker's list refills the store, whose announcement reloads the rows.
      Store().RequestAlarmList(flag_, nullptr);
      result = 0;
      return true;
    case win::WM_SIZE:
      SyncHorizontalBar();
      break;
    // The column layout is kept per user, so another sign-in may bring another layout.
    case WM_LOGIN_CHANGED:
      RestoreHeaderLayout();
      // Signed in again: the refresh that sign-out stopped runs again.
      if (filter_) ArmTimer();
      result = 0;
      return true;
    case WM_LOGGED_OUT:
      // Without this the timer would go on asking for the broker's list while nobody is signed in.
      win::KillTimer(m_hWnd, kRefreshTimer);
      timerArmed_ = false;
      result = 0;
      return true;
    // Comes from the list that saved a new column order. Restoring does not save, so the broadcast
    // is not answered with another one.
    case WM_ALARM_HEADER_CHANGED:
      RestoreHeaderLayout();
      result = 0;
      return true;
    case WM_ALERTS_CHANGED:
      OnAlarmsChanged();
      result = 0;
      return true;
    default:
      break;
  }
  return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XAlarmListWnd::OnInitDialog() {
  // Must exist before FillSymbolFilter below, because choosing the first entry already loads
  // alerts under this flag.
  flag_ = std::make_shared<nbase::WeakFlag>();
  body_ = FindChildByName2<kit::SMCListView>("lv_alarm");
  symbols_ = FindChildByName2<kit::SMCListView>("lv_symbol");
  ops_ = FindChildByName2<kit::SMCListView>("lv_op");
  bodyAdapter_ = std::make_shared<BodyAdapter>(*this);
  symbolAdapter_ = std::make_shared<SymbolAdapter>(*this);
  opAdapter_ = std::make_shared<OpAdapter>(*this);
  // The adapters are created even when a list is absent from the layout, which lets RefreshList
  // notify all three without asking.
  const std::pair<kit::SMCListView*, std::shared_ptr<kit::IMcAdapter>> bindings[] = {
      {body_, bodyAdapter_}, {symbols_, symbolAdapter_}, {ops_, opAdapter_}};
  for (const auto& [list, adapter] : bindings) {
    if (!list) continue;
    list->SetItemLocator(std::make_shared<kit::SListViewItemLocatorFix>(kRowHeight, 0));
    list->SetAdapter(adapter);
    const std::string name = list->GetName();
    OnEvent(kit::EVT_SCROLL, name, [this](kit::EventArgs* e) {
      OnListScroll(e);
      return true;
    });
    OnEvent(kit::EVT_ITEMPANEL_HOVER, name, [this](kit::EventArgs* e) {
      OnItemHover(e, true);
      return true;
    });
    OnEvent(kit::EVT_ITEMPANEL_LEAVE, name, [this](kit::EventArgs* e) {
      OnItemHover(e, false);
      return true;
    });
    OnEvent(kit::EVT_LV_ITEMCLICK, name, [](kit::EventArgs*) { return true; });
    OnEvent(kit::EVT_LV_ITEMDBCLICK, name, [this](kit::EventArgs* e) {
      OnItemDbClick(e);
      return true;
    });
    OnEvent(kit::EVT_LV_SELCHANGED, name, [this](kit::EventArgs* e) {
      // SelectRow changes the selection in the sister lists. Any change event that this raises is
      // ignored here, otherwise one click could select the instrument several times.
      if (!syncing_) {
        SelectRow(static_cast<kit::EventLVSelChanged*>(e)->newSel, e->sender);
        OnSelChanged(static_cast<kit::EventLVSelChanged*>(e)->newSel);
      }
      return true;
    });
    OnEvent(kit::EVT_CTXMENU, name, [this](kit::EventArgs* e) {
      OnContextMenu(e);
      return true;
    });
  }
  // The sender is compared with the body's own header, since a swap in one of the fixed columns'
  // headers must not save the body's layout.
  OnEvent(kit::EVT_HEADER_ITEMSWAP, "", [this](kit::EventArgs* e) {
    if (!body_ || e->sender != body_->GetHeaderCtrl()) return false;
    SaveHeaderLayout();
    return true;
  });
  // One subscription serves the buttons of all rows; the sender's user data, set by OpAdapter,
  // tells which alert is meant.
  OnEvent(kit::EVT_CMD, "btn_edit", [this](kit::EventArgs* e) {
    OnEditClick(static_cast<int32_t>(e->sender->GetUserData()));
    return true;
  });
  OnEvent(kit::EVT_CMD, "btn_del", [this](kit::EventArgs* e) {
    OnDeleteClick(static_cast<int32_t>(e->sender->GetUserData()));
    return true;
  });
  OnCommand("bt_close_all", [this] { OnCloseAll(); });
  OnCommand("btn_pop_history", [] { PostToMain(WM_SELECT_BILL_PAGE, 105, 0); });
  OnCommand("bt_load_more", [] {});
  scrollH_ = FindChildByName2<kit::SScrollBar>("scroll_h");
  // The bar drives the body here; the other direction, from body to bar, is in OnListScroll.
  OnEvent(kit::EVT_SCROLL, "scroll_h", [this](kit::EventArgs* e) {
    if (body_) body_->SetScrollPos(false, static_cast<kit::EventScroll*>(e)->pos, true);
    return true;
  });
  filter_ = FindChildByName2<kit::SComboBox>("cb_symbol");
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_symbol", [this](kit::EventArgs*) {
    OnSymbolChanged();
    return true;
  });
  SyncHorizontalBar();
  FillSymbolFilter();
  SyncHorizontalBar();
  // The test with rfind at position 0 means "starts with": a root named "xpop_1" loses the button,
  // one named "a_xpop" keeps it.
  if (GetRoot()->GetName().rfind("xpop", 0) == 0)
    if (kit::SWindow* pop = FindChildByName("btn_pop_history")) pop->SetVisible(false, true);
  RestoreHeaderLayout();
}

// Names and filterCodes_ grow together, so a position in the combo box is also the position of its
// code. With settings for EURUSD and XAUUSD the codes are "", "EURUSD", "XAUUSD", and selection 2
// filters by XAUUSD.
void XAlarmListWnd::FillSymbolFilter() {
  if (!filter_) return;
  // The first entry by its id: drawn in whatever language is chosen later.
  std::vector<std::wstring> names{L"3_37"};
  filterCodes_ = {std::string()};
  std::vector<ReminderSetting> settings;
  CUserDataMgr::GetInstance().GetReminderSettings(&settings);
  for (const ReminderSetting& s : settings) {
    names.push_back(kit::Utf8ToW(s.name));
    filterCodes_.push_back(s.code);
  }
  filter_->ResetContent();
  for (const std::wstring& name : names) filter_->AddString(name);
  // Choosing raises the filter's change, which loads the rows.
  filter_->SetCurSel(0);
}

// Selection 0, no selection (-1) and a position past the codes all give the empty code, which
// stands for every instrument.
std::string XAlarmListWnd::FilterCode() const {
  if (!filter_) return {};
  const int sel = filter_->GetCurSel();
  return sel > 0 && static_cast<size_t>(sel) < filterCodes_.size() ? filterCodes_[static_cast<size_t>(sel)] : "";
}

void XAlarmListWnd::OnSymbolChanged() {
  Track("3_18_1");
  if (!filter_ || filter_->GetCurSel() < 0) return;
  // The old rows go before the store is asked, so alerts of the previous instrument are not shown
  // under the new filter while the answer is pending.
  rows_.clear();
  if (body_) body_->ScrollToTop();
  RefreshList();
  LoadAlarms();
}

// The call passes flag_, which ties the answer to this window's life. The success value is
// ignored: whatever list comes back is shown.
void XAlarmListWnd::LoadAlarms() {
  Store().GetAlarms(FilterCode(), flag_, [this](bool, const std::vector<AlarmItem>& list) { SetAlarms(list); });
  ArmTimer();
}

// Setting a timer with an id already in use replaces it and restarts the period. A filter change 8
// seconds into a period therefore puts the next refresh 10 seconds after the change.
void XAlarmListWnd::ArmTimer() {
  win::SetTimer(m_hWnd, kRefreshTimer, kRefreshMs);
  timerArmed_ = true;
}

// Reads the store as LoadAlarms does but leaves the timer alone, so frequent announcements cannot
// keep pushing the next refresh back.
void XAlarmListWnd::OnAlarmsChanged() {
  Store().GetAlarms(FilterCode(), [this](bool, const std::vector<AlarmItem>& list) { SetAlarms(list); });
}

void XAlarmListWnd::SetAlarms(const std::vector<AlarmItem>& alarms) {
  rows_ = alarms;
  RefreshList();
}

// All three adapters count the same rows_, so they are notified together; a list left out would no
// longer line up with the others. The adapters are used unchecked, so this must not run before
// OnInitDialog.
void XAlarmListWnd::RefreshList() {
  if (kit::SWindow* closeAll = FindChildByName("bt_close_all")) closeAll->EnableWindow(!rows_.empty(), true);
  symbolAdapter_->notifyDataSetChanged();
  opAdapter_->notifyDataSetChanged();
  bodyAdapter_->notifyDataSetChanged();
}

// Sideways scrolling concerns the body and its separate bar only. Vertical scrolling is copied to
// the other lists: with the body at 64, two rows down, the fixed columns go to 64 too.
void XAlarmListWnd::OnListScroll(kit::EventArgs* e) {
  auto* s = static_cast<kit::EventScroll*>(e);
  if (!e->sender) return;
  if (!s->vertical) {
    if (scrollH_ && e->sender == body_) scrollH_->SetScrollPos(s->pos, false);
    return;
  }
  if (syncing_) return;
  // Setting the position of a sister list can raise the same event; the flag makes that nested
  // call return before it scrolls the others again.
  syncing_ = true;
  for (kit::SMCListView* list : Lists())
    if (list != e->sender) list->SetScrollPos(true, s->pos, true);
  syncing_ = false;
  if (kit::SWindow* more = body_ ? body_->FindChildByName("bt_load_more") : nullptr)
    if (more->IsVisible()) more->SetVisible(false, true);
}

void XAlarmListWnd::OnItemHover(kit::EventArgs* e, bool entered) {
  // A row is one line across the three lists: the hover shows in all of them.
  for (kit::SMCListView* list : Lists()) {
    kit::SItemPanel* panel = list == e->sender ? nullptr : list->GetItemPanel(e->itemIndex);
    // A list has no panel for a row it is not showing, and the panel under the mouse needs no
    // second change of state.
    if (!panel || panel == e->itemPanel) continue;
    if (entered)
      panel->ModifyState(kit::WndState_Hover, 0);
    else
      panel->ModifyState(0, kit::WndState_Hover);
  }
}

// Passing null for except sets the row in all three lists, as a double click does. Lists that
// already have the row selected are left alone.
void XAlarmListWnd::SelectRow(int row, kit::SWindow* except) {
  syncing_ = true;
  for (kit::SMCListView* list : Lists())
    if (list != except && list->GetSel() != row) list->SetSel(row, false);
  syncing_ = false;
}

void XAlarmListWnd::OnSelChanged(int row) {
  // The row may be -1 when the selection is cleared, or may lie past the end if rows_ shrank in
  // the meantime.
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
  IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(rows_[static_cast<size_t>(row)].productCode);
  if (!goods) return;
  PostToMain(WM_SELECT_SYMBOL, static_cast<win::WPARAM>(goods->GetId()), 1);
  AppServices::BroadcastMessage(WM_SELECT_SYMBOL, static_cast<win::WPARAM>(goods->GetId()), 1);
}

void XAlarmListWnd::OnItemDbClick(kit::EventArgs* e) {
  if (e->sender == ops_) return;  // the buttons column has its own buttons
  const int row = static_cast<kit::EventLVItem*>(e)->iItem;
  SelectRow(row, nullptr);
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
  OpenEditDialog(rows_[static_cast<size_t>(row)]);
}

void XAlarmListWnd::OnEditClick(int32_t pid) {
  Track("3_18_2");
  AlarmItem alarm;
  // The alert is read from the store by its number and not from rows_; if the store no longer has
  // it, no dialog opens.
  if (Store().GetAlarm(pid, &alarm)) OpenEditDialog(alarm);
}

void XAlarmListWnd::OnDeleteClick(int32_t pid) {
  Track("3_18_3");
  // The row stays until the store announces that the broker deleted it.
  if (pid != 0) PostToMain(WM_DELETE_ALERTS, static_cast<win::WPARAM>(pid), 0);
}

// The alert passed in may be an element of rows_, and the modal run handles messages that can
// replace rows_. The dialog takes its copy in SetAlarm, so do not read the parameter after DoModal
// has started.
void XAlarmListWnd::OpenEditDialog(const AlarmItem& alarm) {
  IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(alarm.productCode);
  if (!goods) return;
  XAlarmEditDlg dlg(store_);
  dlg.SetAlarm(goods, alarm);
  win::HWND main = AppServices::GetMainHwnd();
  // The main window is preferred as owner; this window stands in when there is none.
  dlg.DoModal(main && win::IsWindow(main) ? main : m_hWnd);
}

void XAlarmListWnd::OnContextMenu(kit::EventArgs* e) {
  auto* list = dynamic_cast<kit::SMCListView*>(e->sender);
  if (!list) return;
  const kit::CPoint at = static_cast<kit::EventCtxMenu*>(e)->pt;
  const int row = list->HitTest(at);
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
  Track("3_7_14");
  kit::SMenu menu;
  if (!menu.LoadMenu("SMenu:alarm")) return;
  // A copy, because the menu runs its own message loop and a store announcement during it can
  // replace rows_. The row number could then mean another alert.
  const AlarmItem alarm = rows_[static_cast<size_t>(row)];
  kit::CPoint screen = at;
  ClientToScreen(screen);
  // With TPM_RETURNCMD the choice comes back as the return value. A dismissed menu gives 0, which
  // matches neither branch below.
  const int command = menu.TrackPopupMenu(kit::TPM_RETURNCMD, screen.x + 8, screen.y + 12, m_hWnd, 100);
  if (command == 100)
    OpenEditDialog(alarm);
  else if (command == 101)
    PostToMain(WM_DELETE_ALERTS, static_cast<win::WPARAM>(alarm.pid), 0);
}

void XAlarmListWnd::OnCloseAll() {
  Track("3_18_4");
  XMsgBox box(L"2_76", L"2_76", L"", "", XMsgBox::kOkCancel, true);
  if (box.DoModal(m_hWnd) != 1) return;
  Track("3_20_3");
  // This call takes no flag, so the callback checks one itself. It captures only the weak pointer
  // and not the window, and shows no tip once the window has gone.
  std::weak_ptr<nbase::WeakFlag> alive = flag_;
  Store().DeleteSymbolAlarms(FilterCode(), [alive](bool ok, ChangeFate fate) {
    if (alive.expired()) return;
    // The success value counts only if the broker answered. For any other fate it would say
    // nothing certain, so the fate chooses the message.
    if (fate != ChangeFate::kAnswered)
      ShowFateTips(fate, L"alarm_close_all");
    else
      ShowTipsWnd(ok ? "skin_icon_success" : "skin_icon_failed", ok ? L"2_86" : L"alarm_del_failed", L"", L"");
  });
}

void XAlarmListWnd::SyncHorizontalBar() {
  if (!scrollH_ || !body_) return;
  // The body's range and page depend on its present size, so the layout is brought up to date
  // before they are read.
  UpdateLayout();
  const kit::ScrollInfo& info = body_->GetScrollInfo(false);
  kit::SCROLLINFO si;
  si.fMask = kit::SIF_RANGE | kit::SIF_PAGE | kit::SIF_POS;
  si.nMin = info.min;
  si.nMax = info.max;
  // The page is unsigned in the target structure; a negative value converted directly would become
  // huge, -1 turning into 4294967295.
  si.nPage = static_cast<unsigned>(std::max(0, info.page));
  si.nPos = info.pos;
  scrollH_->SetScrollInfo(si, true);
}

void XAlarmListWnd::SaveHeaderLayout() {
  if (!body_) return;
  // The leading colons pick the free function. Without them the name would find this member, which
  // takes no arguments.
  Track("3_18_5", ::SaveHeaderLayout(body_->GetHeaderCtrl(), "alarmHeader"));
  AppServices::BroadcastMessage(WM_ALARM_HEADER_CHANGED, 0, 0);
}

// If no layout was stored, the columns stay as they are. Otherwise the columns are recomputed
// first, then the rows redrawn, and the bar comes last because the body's total width may have
// changed.
void XAlarmListWnd::RestoreHeaderLayout() {
  if (!body_ || !LoadHeaderLayout(body_->GetHeaderCtrl(), "alarmHeader")) return;
  body_->UpdateColumns();
  bodyAdapter_->notifyDataSetChanged();
  SyncHorizontalBar();
}
