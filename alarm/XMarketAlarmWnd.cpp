/*
 * Runs the alert panel of one instrument: a list of its alerts and a single editor that is laid
 * over the row being edited. SetGoods leads to Reload, which reads the instrument's setting, asks
 * the store for the alerts and subscribes to quotes for the header. The pair editedPid_ and
 * editedIndex_ holds the edit state: pid 0 means no edit, and -2 marks a new alert that exists
 * only as the first row. While an edit is open, store changes are merely noted in storeChanged_
 * and fetched when it ends. Adding and updating are sent from here, whereas deleting is left to
 * the main window.
 */
#include "alarm/XMarketAlarmWnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "alarm/AlarmEditor.h"
#include "alarm/AlarmShell.h"
#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/NumberUtil.h"
#include "base/TimeUtil.h"
#include "base/UserDataMgr.h"
#include "ctrls/SGuild.h"
#include "ctrls/UiText.h"
#include "ctrls/XTipsWnd.h"
#include "net/CUATracker.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/ItemLocator.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "platform/win/Window.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"
#include "quote/XSymbolComboBox.h"

namespace {

constexpr int kAlertRowHeight = 72;
// The edited row is stretched to make room for the editor, which is 288 high and so reaches 8 past
// the row. Change this together with kEditorHeight, or the editor will cover the next alert or
// leave a gap.
constexpr int kEditedRowHeight = 280;
constexpr int kEditorWidth = 432;
constexpr int kEditorHeight = 288;

void SetText(kit::SWindow* w, const std::wstring& text) {
  if (w) w->SetWindowText(text);
}

using ua::Track;

}  // namespace

// The rows of the list: one alert each; the edited row is a tall empty place under the editor.
class XMarketAlarmWnd::RowAdapter : public kit::SAdapterBase {
 public:
  // Reads the rows and the edit state straight from the panel, so a change to rows_, editedIndex_
  // or editedPid_ shows only after the adapter has been notified.
  explicit RowAdapter(XMarketAlarmWnd& owner) : owner_(owner) {}
  int getCount() override { return static_cast<int>(owner_.rows_.size()); }
  void getView(int position, kit::SItemPanel* panel, const pugi::xml_node& xmlTemplate) override {
    kit::InitPanel(panel, xmlTemplate);
    if (position < 0 || position >= getCount()) {
      panel->SetVisible(false);
      return;
    }
    const bool edited = position == owner_.editedIndex_;
    panel->SetAttribute("height", std::to_string(edited ? kEditedRowHeight : kAlertRowHeight));
    // The editor is not a child of the row but lies above it, so the row's own contents are hidden
    // to leave an empty place.
    for (int i = 0; i < panel->GetChildrenCount(); ++i) panel->GetChild(i)->SetVisible(!edited);
    panel->SetVisible(true);
    const AlarmItem& a = owner_.rows_[static_cast<size_t>(position)];
    // The buttons carry the row's position and not its pid, so they hold good only until rows_
    // changes and the rows are bound again. They are disabled in every row while an edit is open,
    // which keeps a second edit from starting over the first.
    for (const char* name : {"btn_edit", "btn_del"}) {
      if (kit::SWindow* button = panel->FindChildByName(name)) {
        button->SetUserData(position);
        button->EnableWindow(owner_.editedPid_ == 0);
      }
    }
    if (kit::SWindow* type = panel->FindChildByName("lb_buy_type")) {
      type->SetWindowText(ui_text::Tr(a.buyType == 1 ? L"2_3" : L"2_4"));
      type->SetAttribute("colorText", a.buyType == 2 ? "@color/x_color_up" : "@color/x_color_down");
    }
    if (kit::SWindow* icon = panel->FindChildByName("img_buy_sell"))
      icon->SetAttribute("skin", a.buyType == 2 ? "skin_icon_sell_g" : "skin_icon_sell_r");
    SetText(panel->FindChildByName("lb_alarm_price"), kit::Utf8ToW(a.customizedProfit));
    SetText(panel->FindChildByName("lb_float_pips"),
            ui_text::Tr(L"2_71") + L" " + kit::Utf8ToW(a.floatUpProfit) + ui_text::Tr(L"3_13"));
    SetText(panel->FindChildByName("lb_expire_time"),
            ui_text::Tr(L"3_62") + L" " + kit::Utf8ToW(FormatDateTimeNearNow(a.expirationTime)));
  }

 private:
  XMarketAlarmWnd& owner_;
};

XMarketAlarmWnd::XMarketAlarmWnd(CAlarmDataMgr* store, XNetClient* quotes)
    : XWndEx("LAYOUT:XML_MARKET_ALERT"), store_(store), quotes_(quotes) {
  adapter_ = std::make_shared<RowAdapter>(*this);
  OnCommand("btn_add", [this] {
    Track("1_28_7");
    OnAdd();
  });
  OnCommand("btn_hide", [this] {
    Track("1_28_1");
    OnHide();
  });
  OnCommand("btn_save", [this] {
    Track("1_28_14");
    OnSave();
  });
  OnCommand("btn_cancel", [this] {
    Track("1_28_13");
    OnCancel();
  });
  OnCommand("wnd_search", [this] { OnSearch(); });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_alert_expired", [](kit::EventArgs*) {
    Track("1_28_12");
    return true;
  });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_alert_type", [](kit::EventArgs*) {
    Track("1_28_10");
    return true;
  });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_alert_pips", [this](kit::EventArgs*) {
    Track("1_28_11");
    UpdatePriceHint();
    return true;
  });
  OnEvent(kit::EVT_RE_NOTIFY, "et_alert_price", [this](kit::EventArgs* e) {
    // The edit control reports other notifications by the same event; those are left to other
    // handlers.
    if (static_cast<kit::EventRENotify*>(e)->iNotify != kit::EN_CHANGE) return false;
    OnPriceChanged();
    return true;
  });
  OnEvent(kit::EVT_CMD, "btn_edit", [this](kit::EventArgs* e) {
    Track("1_28_8");
    OnEditRow(static_cast<int>(e->sender->GetUserData()));
    return true;
  });
  OnEvent(kit::EVT_CMD, "btn_del", [this](kit::EventArgs* e) {
    Track("1_28_9");
    OnDeleteRow(static_cast<int>(e->sender->GetUserData()));
    return true;
  });
  // The editor has to move with its row. Returning false leaves the event unconsumed, as this
  // handler only follows the scrolling.
  OnEvent(kit::EVT_SCROLL, "lv_alert_list", [this](kit::EventArgs*) {
    if (editedPid_ != 0) PlaceEditor();
    return false;
  });
}

XMarketAlarmWnd::~XMarketAlarmWnd() = default;

// OnInit is reached only through this message, so it is sent by hand once the window exists;
// OnInit needs the handle to register it with the shell.
bool XMarketAlarmWnd::CreateHidden(win::HWND owner) {
  if (!Create(owner, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW)) return false;
  SendMessageToSelf(win::WM_INITDIALOG, 0, 0);
  return true;
}

bool XMarketAlarmWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                           win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInit();
      result = 0;
      return true;
    case win::WM_MOVE:
      // The guide bubble follows the panel.
      if (!guideText_.empty())
        if (kit::SWindow* guide = FindChildByName("wnd_guild")) guide->SSendMessage(WM_REPOSITION_POPUPS);
      return XWndEx::ProcessWindowMessage(hwnd, msg, wp, lp, result);
    case WM_MAIN_TAB_SWITCHED:
      ShowAddGuide();
      result = 0;
      return true;
    case WM_ALERTS_CHANGED:
      TakeStoreChange();
      result = 0;
      return true;
    case WM_QUERY_TAKES_KEYS:
      result = 0;
      return true;
    // Takes back the registration made in OnInit while the handle is still valid, and then lets
    // the base class finish.
    case win::WM_DESTROY:
      AlarmShell::Get().RegisterWindow(hwnd, false);
      return XWndEx::ProcessWindowMessage(hwnd, msg, wp, lp, result);
    default:
      return XWndEx::ProcessWindowMessage(hwnd, msg, wp, lp, result);
  }
}

void XMarketAlarmWnd::OnInit() {
  AlarmShell::Get().RegisterWindow(m_hWnd, true);
  if (auto* list = FindChildByName2<kit::SListView>("lv_alert_list")) {
    // A locator for rows of differing height is needed because the edited row is 280 high among
    // rows of 72.
    list->SetItemLocator(std::make_shared<kit::SListViewItemLocatorFlex>(kAlertRowHeight, 0));
    list->SetAdapter(adapter_);
  }
  SetEditing(false);
  ShowAddGuide();
  if (kit::SWindow* tips = FindChildByName("tb_status_tips")) tips->SetAttribute("skin", "");
  Reload();
}

// The order matters. The edit state is cleared before Reload, because OnAlarms enables the add
// button only when no edit is open. SetEditing(false) comes after it, because the button also
// depends on the setting that Reload has just read.
void XMarketAlarmWnd::SetGoods(IGoods* goods) {
  goods_ = goods;
  editedPid_ = 0;
  editedIndex_ = -1;
  if (kit::SWindow* add = FindChildByName("btn_add")) {
    add->SetWindowText(ui_text::Tr(L"2_67"));
    add->SetVisible(true, true);
  }
  if (kit::SWindow* title = FindChildByName("lb_alert_title")) title->SetVisible(true, true);
  if (goods_) Reload();
  SetEditing(false);
}

void XMarketAlarmWnd::SetGuideText(const std::wstring& text) {
  guideText_ = text;
  ShowAddGuide();
}

// The guide lives inside the add button, so a layout without either has nothing to show. An empty
// text hides the guide, which makes SetGuideText with an empty string the way to end it.
void XMarketAlarmWnd::ShowAddGuide() {
  kit::SWindow* add = FindChildByName("btn_add");
  auto* guide = add ? dynamic_cast<SGuild*>(add->FindChildByName("wnd_guild")) : nullptr;
  if (!guide) return;
  if (guideText_.empty()) {
    guide->HideGuide();
    return;
  }
  guide->SetTarget(m_hWnd, 1);
  guide->ShowGuide(guideText_, L"", 1, [] {});
}

std::vector<std::string> XMarketAlarmWnd::PointList() const { return alarm_editor::PointList(setting_); }

void XMarketAlarmWnd::Reload() {
  if (!goods_) return;
  const std::string code = goods_->GetCode();
  // An instrument without a setting of its own must not go on with the previous one's code,
  // limit and float choices: without one nothing can be added or saved.
  setting_ = ReminderSetting();
  CUserDataMgr::GetInstance().FindReminderSetting(code, &setting_);
  rows_.clear();
  ShowStatus(kLoading);
  // The full read asked for below takes in any change that was held back, so none remains pending.
  storeChanged_ = false;
  CAlarmDataMgr& store = store_ ? *store_ : CAlarmDataMgr::GetInstance();
  store.GetAlarms(code, flag_, [this](bool, const std::vector<AlarmItem>& list) { OnAlarms(list); });
  // Replies and quotes of the instrument shown before are no longer wanted.
  flag_ = std::make_shared<nbase::WeakFlag>();
  XNetClient& channel = quotes_ ? *quotes_ : XNetClient::GetInstance();
  channel.Subscribe(code, flag_, [this] { UpdateHeader(); });
  // Fills the header from what the instrument holds now, instead of leaving the old name and
  // prices until the next quote arrives.
  UpdateHeader();
}

void XMarketAlarmWnd::OnAlarms(const std::vector<AlarmItem>& list) {
  rows_ = list;
  if (rows_.empty())
    ShowStatus(kNoData, ui_text::Tr(L"2_155"));
  else
    HideStatus();
  // Decided again with every list, since both the setting and the edit state can have changed
  // since the button was last set.
  if (kit::SWindow* add = FindChildByName("btn_add")) add->EnableWindow(HasSetting() && editedPid_ == 0, true);
  UpdateHeader();
  RefreshRows();
}

void XMarketAlarmWnd::TakeStoreChange() {
  if (!goods_) return;
  // Replacing rows_ during an edit would drop the unsaved first row or leave editedIndex_ pointing
  // at another alert. The change is only noted, and OnCancel or OnSaveReply calls here again once
  // the edit is over.
  if (editedPid_ != 0) {
    storeChanged_ = true;
    return;
  }
  storeChanged_ = false;
  CAlarmDataMgr& store = store_ ? *store_ : CAlarmDataMgr::GetInstance();
  store.GetAlarms(goods_->GetCode(), [this](bool, const std::vector<AlarmItem>& list) { OnAlarms(list); });
}

void XMarketAlarmWnd::UpdateHeader() {
  if (goods_) {
    SetText(FindChildByName("lb_code"), kit::Utf8ToW(goods_->GetName()));
    for (auto [name, field] : {std::pair{"lb_bid", GoodsFieldId::kBid}, std::pair{"lb_ask", GoodsFieldId::kAsk}}) {
      kit::SWindow* label = FindChildByName(name);
      if (!label) continue;
      const FormattedValue v = goods_->Format(field);
      // Colour and text are copied element by element between the string types, without any UTF-8
      // decoding.
      if (!v.color.empty()) label->SetAttribute("colorText", std::string(v.color.begin(), v.color.end()));
      label->SetWindowText(std::wstring(v.text.begin(), v.text.end()));
    }
  }
  size_t count = rows_.size();
  // A new alert being edited is not stored yet and does not count: three rows with the unsaved one
  // in front give a title that says 2.
  if (!rows_.empty() && rows_.front().pid == -2) --count;
  SetText(FindChildByName("lb_alert_title"), ui_text::Format(L"2_66", {std::to_wstring(count)}));
}

void XMarketAlarmWnd::RefreshRows() {
  adapter_->notifyDataSetChanged();
  // Binding the rows again can move or resize the edited one, so an open editor is put back over
  // it.
  if (editedPid_ != 0) PlaceEditor();
}

void XMarketAlarmWnd::OnAdd() {
  if (!HasSetting()) return;
  // A limit of 0 or less means no limit. With a limit of 5, the fifth alert can still be added
  // while 4 rows exist, and the sixth is refused.
  if (setting_.limitSize > 0 && static_cast<int>(rows_.size()) >= setting_.limitSize) {
    ShowTipsWnd("skin_icon_failed", L"2_72", L"", L"");
    return;
  }
  HideStatus();
  AlarmItem fresh;
  // This number marks the row as not stored. OnSave, OnCancel and UpdateHeader all recognise a new
  // alert by it, so it must never be sent as a real pid.
  fresh.pid = -2;
  fresh.buyType = 1;
  fresh.productCode = setting_.code;
  fresh.productName = setting_.name;
  const std::vector<std::string> points = PointList();
  if (!points.empty()) fresh.floatUpProfit = points.front();
  fresh.cycleType = 1;
  editedPid_ = -2;
  rows_.insert(rows_.begin(), fresh);
  if (auto* list = FindChildByName2<kit::SListView>("lv_alert_list")) list->ScrollToTop();
  // Set before FillEditor, which takes the alert to show from this position.
  editedIndex_ = 0;
  FillEditor();
  SetEditing(true);
  if (auto* price = FindChildByName2<kit::SEdit>("et_alert_price")) {
    // An empty price is the normal start of a new alert, so the error mark and its text are
    // removed after filling and appear only once the trader leaves the field empty.
    price->SetErrorState(false);
    price->SetFocus();
  }
  if (kit::SWindow* err = FindChildByName("lb_err_txt")) err->SetVisible(false, true);
}

// Does not ask whether an edit is already open; it relies on the row buttons being disabled during
// one. The position is still checked, since it comes from a button bound earlier.
void XMarketAlarmWnd::OnEditRow(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  editedPid_ = rows_[static_cast<size_t>(row)].pid;
  editedIndex_ = row;
  if (auto* price = FindChildByName2<kit::SEdit>("et_alert_price")) {
    price->SetErrorState(false);
    price->SetFocus();
  }
  if (kit::SWindow* err = FindChildByName("lb_err_txt")) err->SetVisible(false, true);
  FillEditor();
  SetEditing(true);
}

void XMarketAlarmWnd::OnDeleteRow(int row) {
  // The position is turned into a pid here, so a row that shifts after the post cannot change
  // which alert is deleted.
  if (row < 0 || row >= static_cast<int>(rows_.size()) || editedPid_ != 0) return;
  // The row stays until the store announces that the broker deleted it.
  win::HWND main = AppServices::GetMainHwnd();
  if (main && win::IsWindow(main))
    win::PostMessage(main, WM_DELETE_ALERTS, static_cast<win::WPARAM>(rows_[static_cast<size_t>(row)].pid), 0);
}

void XMarketAlarmWnd::FillEditor() {
  if (editedIndex_ < 0 || editedIndex_ >= static_cast<int>(rows_.size())) return;
  alarm_editor::Fill(*GetRoot(), setting_, rows_[static_cast<size_t>(editedIndex_)]);
  UpdatePriceHint();
}

// Switches the controls around the editor but does not touch editedPid_ or editedIndex_, which
// callers set beforehand. Switching on rebinds the rows itself; after switching off, the callers
// that end an edit follow with RefreshRows to shrink the tall row.
void XMarketAlarmWnd::SetEditing(bool on) {
  kit::SWindow* editor = FindChildByName("wnd_edit_alarm");
  if (!editor) return;
  kit::SWindow* add = FindChildByName("btn_add");
  kit::SWindow* search = FindChildByName("wnd_search");
  if (on) {
    if (add) {
      add->SetWindowText(ui_text::Tr(L"2_73"));
      add->EnableWindow(false, true);
    }
    if (search) search->EnableWindow(false, true);
    if (kit::SWindow* save = FindChildByName("btn_save")) save->EnableWindow(HasSetting(), true);
    // The rows are bound before the editor is placed, because its position is taken from the
    // edited row's rectangle.
    adapter_->notifyDataSetChanged();
    PlaceEditor();
  } else {
    if (add) {
      add->SetWindowText(ui_text::Tr(L"2_67"));
      add->EnableWindow(HasSetting(), true);
    }
    if (search) search->EnableWindow(true, true);
    editor->SetVisible(false, true);
  }
}

void XMarketAlarmWnd::PlaceEditor() {
  kit::SWindow* editor = FindChildByName("wnd_edit_alarm");
  auto* list = FindChildByName2<kit::SListView>("lv_alert_list");
  if (!editor || !list || !editor->GetParent()) return;
  // The editor lies over the edited row while the row is in view, and follows it as the list
  // scrolls; scrolled away, it waits hidden.
  const kit::CRect area = editor->GetParent()->GetWindowRect();
  kit::CRect at;
  // Three cases: the row has a panel, so its rectangle is used; other rows are in view but not
  // this one, so the editor hides; or the list shows no rows yet, and the editor starts at the top
  // of the list.
  if (list->GetItemPanel(editedIndex_)) {
    at = list->GetItemRect(editedIndex_);
  } else if (editedIndex_ >= 0 && list->GetVisibleCount() > 0) {
    editor->SetVisible(false, true);
    return;
  } else {
    at = list->GetWindowRect();
  }
  char pos[64];
  // Centres the editor in its parent and never lets it start left of the edge: a width of 500
  // gives (500 - 432) / 2 = 34, while 400 gives 0. The row's top is made relative to the parent,
  // and the two values with @ are the editor's width and height.
  const int left = std::max(0, (area.Width() - kEditorWidth) / 2);
  std::snprintf(pos, sizeof pos, "%d,%d,@%d,@%d", left, at.top - area.top, kEditorWidth, kEditorHeight);
  editor->SetAttribute("pos", pos);
  editor->SetVisible(true, true);
  editor->BringToTop();
}

// Only emptiness is judged while typing: it raises the error mark and locks the save button. The
// value itself is read by the editor's Read when saving.
void XMarketAlarmWnd::OnPriceChanged() {
  auto* price = FindChildByName2<kit::SEdit>("et_alert_price");
  if (!price) return;
  const bool empty = price->GetWindowText(true).empty();
  price->SetErrorState(empty);
  if (kit::SWindow* err = FindChildByName("lb_err_txt")) err->SetVisible(empty, true);
  if (kit::SWindow* save = FindChildByName("btn_save")) save->EnableWindow(!empty && HasSetting(), true);
  UpdatePriceHint();
}

void XMarketAlarmWnd::UpdatePriceHint() { alarm_editor::UpdatePriceHint(*GetRoot(), setting_, setting_.name, false); }

void XMarketAlarmWnd::OnSave() {
  if (editedIndex_ < 0 || editedIndex_ >= static_cast<int>(rows_.size()) || !HasSetting()) return;
  const AlarmItem& alarm = rows_[static_cast<size_t>(editedIndex_)];
  alarm_editor::Values values;
  // Nothing is sent if the fields cannot be read, and the edit stays open.
  if (!alarm_editor::Read(*GetRoot(), setting_, alarm, &values)) return;
  if (alarm_editor::Unchanged(alarm, values)) {
    // Nothing to send: the edit ends as a cancel does.
    OnCancel();
    return;
  }
  const bool adding = alarm.pid == -2;
  Json::Value params = alarm_editor::Params(setting_, values);
  // Only an update names its alert; for an add the provisional -2 stays out of the request.
  if (!adding) params["pid"] = alarm.pid;
  // Locked until the reply comes, so a second click cannot send the same alert twice.
  if (kit::SWindow* save = FindChildByName("btn_save")) save->EnableWindow(false, true);
  // The alerts the panel knew before: a new one that a lost reply's list shows is any other.
  std::set<int32_t> known;
  for (const AlarmItem& a : rows_) known.insert(a.pid);
  // From here on 0 stands for an add, and OnSaveReply tells the two cases apart by it. The
  // callback holds copies of everything it needs, because rows_ and the edit may have changed when
  // it runs.
  const int32_t pid = adding ? 0 : alarm.pid;
  XHttpClient::GetInstance().PostAsync(
      adding ? "/api/quotation/reminder/add" : "/api/quotation/reminder/update", params, flag_,
      [this, pid, values, known](const XResponse& reply) { OnSaveReply(pid, values, known, reply); }, false);
}

// A reply ends in one of three ways: the saved alert replaces the edited row and closes the
// editor, an error leaves the editor open, or an unconfirmed reply is settled first and may do
// either. An edit that has moved on to another alert is not disturbed by a save carried out late.
void XMarketAlarmWnd::OnSaveReply(int32_t pid, const alarm_editor::Values& values, const std::set<int32_t>& known,
                                  const XResponse& reply) {
  const bool adding = pid == 0;
  if (kit::SWindow* save = FindChildByName("btn_save")) save->EnableWindow(true, true);
  CAlarmDataMgr& store = store_ ? *store_ : CAlarmDataMgr::GetInstance();
  // Success alone is not enough: a reply whose data yields no pid above 0 is handled as a failure
  // further down, then with no error text from the broker.
  AlarmItem saved = reply.IsSuccess() ? ReadAlarmItem(reply.GetData()) : AlarmItem();
  if (reply.IsUnconfirmed()) {
    const ChangeFate fate = alarm_editor::SettleLostSave(reply, setting_.code, values, pid, known, store, &saved);
    ShowFateTips(fate, adding ? L"2_67" : L"alarm_edit_title");
    // It may still be carried out: no second save until the list read later tells.
    if (fate == ChangeFate::kCannotTellYet)
      if (kit::SWindow* save = FindChildByName("btn_save")) save->EnableWindow(false, true);
    // Not carried out, or in doubt: the edit stays open with what the trader typed.
    if (!CarriedOut(fate)) return;
    // Carried out late while another edit, or none, is open: only the store learns it.
    if (fate == ChangeFate::kCarriedOutLate && editedPid_ != (adding ? -2 : pid)) {
      store.SaveAlarm(saved);
      return;
    }
  } else if (saved.pid <= 0) {
    // The edit stays open for another try.
    const std::string error = reply.IsSuccess() ? std::string() : reply.GetErrorInfo();
    ShowTipsWnd("skin_icon_failed", adding ? L"2_84" : L"2_85", kit::Utf8ToW(error), L"");
    return;
  }
  const bool inRange = editedIndex_ >= 0 && editedIndex_ < static_cast<int>(rows_.size());
  if (inRange) rows_[static_cast<size_t>(editedIndex_)] = saved;
  // The edit is closed before the store is told. With editedPid_ still set, TakeStoreChange would
  // treat the announcement as coming in the middle of an edit and hold it back.
  editedIndex_ = -1;
  editedPid_ = 0;
  // The store's announcement reads the rows again, the saved one with them.
  store.SaveAlarm(saved);
  UpdateHeader();
  SetEditing(false);
  RefreshRows();
  // Fetches a change that some other event announced while this edit was open.
  if (storeChanged_) TakeStoreChange();
}

void XMarketAlarmWnd::OnCancel() {
  if (kit::SWindow* search = FindChildByName("wnd_search")) search->EnableWindow(true, true);
  // Only a new alert has a row to take away; a cancelled change to a stored one leaves its row as
  // it was. The test reads editedPid_, so it has to come before the reset below.
  if (editedPid_ == -2 && !rows_.empty() && rows_.front().pid == -2) {
    rows_.erase(rows_.begin());
    if (rows_.empty()) ShowStatus(kNoData);
  }
  editedPid_ = 0;
  editedIndex_ = -1;
  SetEditing(false);
  UpdateHeader();
  RefreshRows();
  if (storeChanged_) TakeStoreChange();
}

void XMarketAlarmWnd::OnHide() {
  if (kit::SWindow* add = FindChildByName("btn_add")) {
    add->SetWindowText(ui_text::Tr(L"2_67"));
    add->EnableWindow(true, true);
    if (auto* guide = dynamic_cast<SGuild*>(add->FindChildByName("wnd_guild"))) guide->HideGuide();
  }
  editedPid_ = 0;
  editedIndex_ = -1;
  SetEditing(false);
  // Also removes the unsaved row of an edit cut short by hiding, so this path does not need the
  // separate removal that OnCancel does.
  rows_.clear();
  RefreshRows();
  // Replacing the flag ends the quote callbacks and drops replies still under way, a save's
  // included, so none of them works on the hidden panel.
  flag_ = std::make_shared<nbase::WeakFlag>();
  win::ShowWindow(m_hWnd, win::SW_HIDE);
}

void XMarketAlarmWnd::OnSearch() {
  kit::SWindow* search = FindChildByName("wnd_search");
  // One search window at a time; a further click while it is open does nothing.
  if (!search || XSymbolComboBox::GetOpenInstance()) return;
  SymbolComboParams params;
  params.layout = "LAYOUT:XML_X_ALARM_SEARCH_WND";
  params.sourceMode = 0;
  params.searchWindow = true;
  // The choice goes through SetGoods, so the whole panel switches as if the instrument had been
  // set from outside.
  params.onSelect = [this](IGoods* goods) { SetGoods(goods); };
  kit::CPoint corner(search->GetWindowRect().left, search->GetWindowRect().top);
  // The search box's corner is relative to this window, while the popup is placed on the screen.
  ClientToScreen(corner);
  XSymbolComboBox::Open(params, m_hWnd, corner.x, corner.y);
}

// The hint, the header and the rows hold texts composed in this class, so they are built again
// after the base class has done its part.
void XMarketAlarmWnd::OnLanguageChanged() {
  XWndEx::OnLanguageChanged();
  UpdatePriceHint();
  UpdateHeader();
  RefreshRows();
}
