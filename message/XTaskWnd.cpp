/*
 * Shows the reward tasks by tab, claims finished ones and opens the link of the others. Titles
 * lead to a tab click, the click posts WM_TASK_LOAD_TAB, and that requests the tab's list, which
 * fills the rows. Titles and lists are kept in CUserDataMgr between openings, while the window
 * works on its own copies, tabs_ and tasks_. Separate guards cover the titles, the current list
 * and the window's life. A claim carries a guard of its own, because its outcome is told even
 * after the pop-up has closed.
 */
#include "message/XTaskWnd.h"

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/NumberUtil.h"
#include "base/TimeUtil.h"
#include "base/UserDataMgr.h"
#include "ctrls/SGuild.h"
#include "ctrls/SUrlImage.h"
#include "ctrls/XTipsWnd.h"
#include "net/ChangeFate.h"
#include "net/RequestKinds.h"
#include "net/XHttpClient.h"
#include "platform/kit/Events.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/controls/SImageWnd.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/SProgress.h"
#include "platform/win/Clock.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "ctrls/PopupUi.h"

using popup_ui::Text;
using popup_ui::W;

namespace {

constexpr int kTabs = 3;
constexpr int kSubTaskSlots = 5;

// Tabs count from 0 in the code and from 1 in the layout, so tab 0 is "rd_task_1".
std::string TabName(int tab) { return "rd_task_" + std::to_string(tab + 1); }

int32_t IntText(const std::string& text) {
  // The result of StringToInt is not looked at; n starts at 0 so that a value it leaves untouched
  // reads as 0.
  int32_t n = 0;
  StringToInt(text, &n);
  return n;
}

// "expireDate" is in seconds, or in milliseconds above 10^12.
int64_t ExpirySeconds(const Json::Value& list) {
  int64_t t = popup_ui::Int(list, "expireDate");
  // 1700000000000 becomes 1700000000, while 1700000000 is below the limit and stays as it is.
  if (t > 1000000000000LL) t /= 1000;
  return t;
}

std::string ExpiryText(const Json::Value& list) {
  const int64_t t = ExpirySeconds(list);
  // A missing date gives an empty text, which ShowTaskList takes as the sign to hide the line.
  return t > 0 ? FormatDateTime(t) : std::string();
}

// The sub-task a combined task's button acts on: the last one in the wanted status, or the
// fallback's index when none is (-1: none).
int LastSubTask(const Json::Value& task, const char* status, int fallback) {
  const Json::Value& subs = task["combinationList"];
  // Without sub-tasks the fallback is not used, since even index 0 would not exist.
  if (!subs.isArray() || subs.empty()) return -1;
  // Searched from the end: for the statuses "0", "2", "0" and the wanted "0" the result is 2.
  for (int i = static_cast<int>(subs.size()) - 1; i >= 0; --i)
    if (Text(subs[i], "taskStatus") == status) return i;
  return fallback;
}

// A task of a list read after a lost claim: received, still to be claimed, or neither (the list
// cannot tell what the claim did).
std::optional<bool> ClaimShown(const Json::Value& task) {
  const std::string status = popup_ui::Text(task, "taskStatus");
  if (status == "2") return true;
  if (status == "0") return false;
  return std::nullopt;
}

}  // namespace

XTaskWnd::XTaskWnd() : SHostWnd("LAYOUT:XML_TASK_WND") {
  for (int tab = 0; tab < kTabs; ++tab) OnCommand(TabName(tab), [this, tab] { OnTabClick(tab); });
  // The rows share this one handler, which learns from itemIndex whose button was pressed.
  OnEvent(kit::EVT_CMD, "btn_go", [this](kit::EventArgs* e) {
    OnGo(e->itemIndex, e->sender);
    return true;
  });
}

XTaskWnd::~XTaskWnd() = default;

int& XTaskWnd::CurrentTab() {
  // Static, so the chosen tab outlives the window and the next pop-up opens on it. It is handed
  // out by reference so that OnTabClick can assign to it.
  static int tab = 0;
  return tab;
}

XTaskWnd* XTaskWnd::Open(win::HWND owner, int right, int top) {
  auto* wnd = new XTaskWnd();
  // Until the window exists the object has to be deleted here. Afterwards OnFinalMessage does it,
  // and the returned pointer is good only as long as the window.
  if (!popup_ui::CreateOwnedPopup(*wnd, owner, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW)) {
    delete wnd;
    return nullptr;
  }
  popup_ui::ShowTopRight(wnd->GetHwnd(), right, top);
  return wnd;
}

bool XTaskWnd::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM, win::LRESULT& result) {
  result = 0;
  switch (msg) {
    case win::WM_INITDIALOG:
      // The guards and the row adapter have to be in place before RequestTitles, which updates the
      // tabs at once from the stored titles and so may already start a list request.
      titlesGuard_ = std::make_shared<nbase::WeakFlag>();
      life_ = std::make_shared<nbase::WeakFlag>();
      rows_ = popup_ui::AttachRows(GetRoot(), "lv_task", [this](int row, kit::SWindow* panel) { FillRow(row, panel); });
      if (SGuild* guide = Guide()) guide->SetTarget(m_hWnd, 0);
      RequestTitles();
      return true;
    case win::WM_KILLFOCUS: {
      // Focus that moves inside the pop-up (its own controls) keeps it open.
      win::HWND to = reinterpret_cast<win::HWND>(wp);
      // Only a direct child of the pop-up counts as inside; focus going to another window, or to
      // none, closes it.
      if (to && win::GetParent(to) == m_hWnd) return false;
      DestroyWindow();  // deletes this
      return true;
    }
    case WM_TASK_LOAD_TAB:
      RequestTaskList(static_cast<int>(wp));
      return true;
    default:
      return false;
  }
}

void XTaskWnd::OnFinalMessage(win::HWND) { delete this; }

void XTaskWnd::RequestTitles() {
  popup_ui::Show(GetRoot(), "wnd_loading", true);
  XHttpClient::GetInstance().PostAsync("/api/user/task/select/title", Json::Value(Json::objectValue), titlesGuard_,
                                       [this](const XResponse& reply) {
                                         popup_ui::Show(GetRoot(), "wnd_loading", false);
                                         if (!reply.IsSuccess()) return;
                                         // UpdateTabs reads the titles from the store, so they are
                                         // saved there first.
                                         CUserDataMgr::GetInstance().SetTaskInfo(reply.GetData());
                                         UpdateTabs();
                                       },
                                       false);
  // Meanwhile the tabs known from the last opening show at once.
  UpdateTabs();
}

// Runs twice when the titles arrive: on the stored titles at opening and on the fresh ones after
// the reply. Both runs end by firing the current tab's command, so the list is requested again
// with the fresh titles.
void XTaskWnd::UpdateTabs() {
  tabs_ = CUserDataMgr::GetInstance().GetTaskInfo();
  const int count = tabs_.isArray() ? static_cast<int>(tabs_.size()) : 0;
  for (int tab = 0; tab < kTabs; ++tab) {
    kit::SWindow* button = FindChildByName(TabName(tab));
    if (!button) continue;
    button->SetVisible(tab < count, true);
    // With two titles the third button has just been hidden, and there is no entry to read for it.
    if (tab >= count) continue;
    button->SetWindowText(W(Text(tabs_[tab], "title")));
    // The tab is as wide as its title: the strip lays out again.
    if (kit::SWindow* strip = button->GetParent()) strip->RequestRelayout();
    const Json::Value& dot = tabs_[tab]["showRedDot"];
    popup_ui::Show(button, "img_new", dot.isBool() && dot.asBool());
  }
  if (kit::SWindow* current = FindChildByName(TabName(CurrentTab()))) {
    current->SetCheck(true);
    // This takes the same way as a click by the trader, through OnTabClick, which clears the rows
    // and loads the list.
    current->FireCommand();
  }
}

void XTaskWnd::OnTabClick(int tab) {
  CurrentTab() = tab;
  for (int other = 0; other < kTabs; ++other)
    if (kit::SWindow* button = FindChildByName(TabName(other))) button->SetCheck(other == tab);
  // The old tab's tasks go at once, so that no row can be clicked under the new tab while its list
  // is loading. The data and the row count are always changed together.
  tasks_ = Json::Value(Json::arrayValue);
  if (rows_) rows_->SetCount(0);
  win::PostMessage(m_hWnd, WM_TASK_LOAD_TAB, static_cast<win::WPARAM>(tab), 0);
}

void XTaskWnd::RequestTaskList(int tab) {
  // Set even when the return below is taken, so that it names the tab loaded last. Claim notes it,
  // and EnableGoButton compares against it.
  listTab_ = tab;
  if (!tabs_.isArray() || tab >= static_cast<int>(tabs_.size())) return;
  const auto type = static_cast<uint32_t>(popup_ui::Int(tabs_[tab], "taskType"));
  popup_ui::Show(GetRoot(), "wnd_loading", true);
  popup_ui::Show(GetRoot(), "lb_nodata", false);
  // Only the list of the tab chosen last is shown.
  listGuard_ = std::make_shared<nbase::WeakFlag>();
  Json::Value params(Json::objectValue);
  params["taskType"] = type;
  // Assigning a new flag to listGuard_ has let go of the one before it, so the reply of an earlier
  // list request finds its guard expired.
  XHttpClient::GetInstance().PostAsync("/api/user/task/select/type", params, listGuard_,
                                       [this, tab, type](const XResponse& r) { OnTaskListReply(tab, type, r); },
                                       false);
}

// Handles both an ordinary list reply and the list that SettleLostClaim reads again, so the tab
// and type come from the caller rather than from the current selection.
void XTaskWnd::OnTaskListReply(int tab, uint32_t type, const XResponse& reply) {
  popup_ui::Show(GetRoot(), "wnd_loading", false);
  if (!reply.IsSuccess()) return;
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  const Json::Value data = reply.GetData();
  // ShowTaskList reads the list back from the store by its type, so it has to be stored before
  // that call.
  store.SetTaskListByType(static_cast<int32_t>(type), data);
  bool waiting = false;
  const Json::Value& list = data.isObject() ? data["infoList"] : Json::Value::nullSingleton();
  if (list.isArray())
    for (const Json::Value& task : list) waiting = waiting || Text(task, "taskStatus") == "0";
  if (tabs_.isArray() && tab < static_cast<int>(tabs_.size())) {
    // The red dot now follows the list itself: one task with status "0" is enough to show it. It
    // is written back to the store so that the next opening starts with the right dot.
    tabs_[tab]["showRedDot"] = waiting;
    store.SetTaskInfo(tabs_);
  }
  if (kit::SWindow* button = FindChildByName(TabName(tab))) popup_ui::Show(button, "img_new", waiting);
  ShowTaskList(type);
}

void XTaskWnd::ShowTaskList(uint32_t type) {
  const Json::Value stored = CUserDataMgr::GetInstance().GetTaskListByType(static_cast<int32_t>(type));
  const Json::Value& list = stored.isObject() ? stored["infoList"] : Json::Value::nullSingleton();
  const bool empty = !list.isArray() || list.empty();
  popup_ui::Show(GetRoot(), "lb_nodata", empty);
  // tasks_ takes a copy, as stored is gone when this method returns. It is set before SetCount
  // because FillRow reads the rows from it.
  tasks_ = empty ? Json::Value(Json::arrayValue) : list;
  if (rows_) rows_->SetCount(static_cast<int>(tasks_.size()));
  const std::string expiry = ExpiryText(stored);
  std::wstring line;
  // Type 3 shows no end date, type 0 has a wording of its own, and the other types share "11_7".
  // An empty line hides the control below.
  if (type != 3 && !expiry.empty()) line = popup_ui::Tr(type == 0 ? L"msg_task_newbie_ends" : L"11_7") + W(expiry);
  popup_ui::SetText(GetRoot(), "lb_expire_time", line);
  popup_ui::Show(GetRoot(), "lb_expire_time", !line.empty());
  if (!empty) ShowNewbieGuide();
}

SGuild* XTaskWnd::Guide() const {
  kit::SWindow* first = FindChildByName(TabName(0));
  // Gives null when the first tab or the guide is not in the layout, or the control is of another
  // class; the callers test for it.
  return first ? dynamic_cast<SGuild*>(first->FindChildByName("wnd_guild")) : nullptr;
}

void XTaskWnd::ShowNewbieGuide() {
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  // The guide always speaks of the type 0 list, whichever tab is shown, and so waits until that
  // list has been stored.
  const Json::Value newcomer = store.GetTaskListByType(0);
  const Json::Value& list = newcomer.isObject() ? newcomer["infoList"] : Json::Value::nullSingleton();
  if (!list.isArray() || list.empty() || popup_ui::Int(newcomer, "taskType") != 0) return;
  if (store.GetUserValue("newbieTask") == "1") return;
  SGuild* guide = Guide();
  if (!guide || guide->IsGuideVisible()) return;
  const int64_t expiry = ExpirySeconds(newcomer);
  // A date outside this year carries its year: read without it, it is taken for this year's.
  const std::wstring text =
      popup_ui::Format(L"11_14", {expiry > 0 ? W(FormatDateTimeNearNow(expiry)) : L"", W(Text(newcomer, "creditAmount"))});
  popup_ui::Track("9_7_1");
  // The mark that stops the guide is written only in this callback; until then a later list may
  // show it again. The callback captures nothing and so does not depend on the pop-up.
  guide->ShowGuide(text, L"5_46", 3, [] {
    CUserDataMgr::GetInstance().SetUserValue("newbieTask", "1");
    popup_ui::Track("9_7_2");
  });
}

// Fills a panel that may have shown another task before, so visibility and enabled state are set
// for both outcomes instead of being left as they were.
void XTaskWnd::FillRow(int row, kit::SWindow* panel) {
  if (!tasks_.isArray() || row < 0 || row >= static_cast<int>(tasks_.size())) return;
  const Json::Value& task = tasks_[row];
  const std::string status = Text(task, "taskStatus");
  const bool received = status == "2";
  popup_ui::SetText(panel, "lb_title", W(Text(task, "taskName")));
  if (auto* icon = dynamic_cast<SHttpImage*>(panel->FindChildByName("img_icon"))) icon->SetUrl(Text(task, "iconImages"));
  const Json::Value& reward = task["rewardValue"];
  popup_ui::SetText(panel, "lb_credit", L"+$" + W(reward.isString() ? reward.asString() : std::string()));
  if (kit::SWindow* credit = panel->FindChildByName("lb_credit")) credit->EnableWindow(!received, true);

  popup_ui::Show(panel, "wnd_op", !received);
  popup_ui::Show(panel, "wnd_recved", received);
  if (kit::SWindow* go = panel->FindChildByName("btn_go")) {
    go->EnableWindow(!received, true);
    // Status "0" offers the reward, "2" shows it as received with the button off, and any other
    // status leaves the button as the way to the task.
    if (status == "0") {
      go->SetWindowText(L"11_9");
      go->SetAttribute("skin", "_skin.sys.btn");
      go->SetAttribute("colorText", "@color/x_btn_text_normal");
    } else if (received) {
      go->SetWindowText(L"11_10");
      go->SetAttribute("skin", "");
      go->SetAttribute("colorTextDisable", "@color/x_text_light");
    } else {
      go->SetWindowText(L"11_11");
      go->SetAttribute("skin", "skn_btn_light");
      go->SetAttribute("colorText", "@color/x_btn_text_blue");
    }
  }

  const std::string category = Text(task, "taskCategory");
  const std::string reached = Text(task, "completedValue");
  // Progress is shown only for these two categories and only when the server sent a value: "3" of
  // "10" gives the text 3/10 and a bar from 0 to 10.
  const bool counted = (category == "1" || category == "3") && !reached.empty();
  const int done = IntText(reached), target = IntText(Text(task, "completeValue"));
  if (auto* bar = dynamic_cast<kit::SProgress*>(panel->FindChildByName("prg_status"))) {
    bar->SetRange(0, target);
    bar->SetValue(done);
    bar->SetVisible(counted, true);
  }
  popup_ui::SetText(panel, "lb_status", counted ? std::to_wstring(done) + L"/" + std::to_wstring(target) : L"");
  popup_ui::Show(panel, "lb_status", counted);

  kit::SWindow* subPanel = panel->FindChildByName("sub_tasks");
  if (!subPanel) return;
  const bool combined = category == "4";
  subPanel->SetVisible(combined, true);
  if (!combined) return;
  subPanel->EnableWindow(!received, true);
  const Json::Value& subs = task["combinationList"];
  const int count = subs.isArray() ? static_cast<int>(subs.size()) : 0;
  for (int slot = 1; slot <= kSubTaskSlots; ++slot) {
    kit::SWindow* box = subPanel->FindChildByName("sub_task_" + std::to_string(slot));
    // Slots count from 1 and the sub-tasks from 0. With three sub-tasks slots 1 to 3 are filled
    // and 4 and 5 hidden; a sixth sub-task would have no slot.
    if (!box) continue;
    box->SetVisible(slot <= count, true);
    if (slot > count) continue;
    const Json::Value& sub = subs[slot - 1];
    const std::string subStatus = Text(sub, "taskStatus");
    // A sub-task counts as done both when its reward waits ("0") and when it was received ("2").
    // It then gets icon 2, or 7 once the whole task is received; otherwise icon 0.
    if (auto* mark = dynamic_cast<kit::SImageWnd*>(box->FindChildByName("lb_task_status")))
      mark->SetIcon(subStatus == "0" || subStatus == "2" ? (received ? 7 : 2) : 0);
    if (kit::SWindow* title = box->FindChildByName("lb_sub_task_title")) {
      title->SetWindowText(W(Text(sub, "taskName")));
      title->EnableWindow(subStatus != "3", true);
    }
  }
  // The row is as high as its sub-tasks: the list measures it again.
  subPanel->RequestRelayout();
}

void XTaskWnd::OnGo(int row, kit::SWindow* button) {
  if (row < 0 || !tasks_.isArray() || row >= static_cast<int>(tasks_.size())) return;
  // A copy, because the fields of the chosen sub-task are written over the task's own further
  // down, and tasks_ must keep what the server sent.
  Json::Value task = tasks_[row];
  // Switched off before anything is sent, so that a second click cannot claim the same reward
  // again. A failed claim gives it back through EnableGoButton.
  if (button) button->EnableWindow(false, true);
  const bool combined = Text(task, "taskCategory") == "4";
  if (Text(task, "taskStatus") == "0") {
    std::string id = Text(task, "id");
    if (combined) {
      // A combined task pays one sub-task at a time; without a claimable one the button stays off.
      const int sub = LastSubTask(task, "0", -1);
      if (sub < 0) return;
      id = Text(task["combinationList"][sub], "id");
    }
    Claim(id, row);
    return;
  }
  popup_ui::Track("16_2_1");
  if (combined) {
    // For the sub-task statuses "2", "1", "1" this picks index 2. When none has "1" it falls back
    // to the first sub-task.
    const int sub = LastSubTask(task, "1", 0);
    if (sub < 0) return;
    // This refers into task itself. The loop writes only keys beside "combinationList", so the
    // reference stays valid while they are copied.
    const Json::Value& chosen = task["combinationList"][sub];
    for (const char* key : {"linkUrl", "h5Title", "taskDescription", "taskName", "id"}) task[key] = Text(chosen, key);
  }
  std::string link = Text(task, "linkUrl");
  if (link.rfind("http", 0) != 0)
    if (size_t scheme = link.find("://"); scheme != std::string::npos) link = link.substr(scheme + 3);
  if (!popup_ui::HasMain()) return;
  int32_t id = 0;
  StringToInt(Text(task, "id"), &id);
  auto* param = new AppCommandParam{link, Text(task, "h5Title"), id, Text(task, "taskDescription"), Text(task, "taskName")};
  // A posted param belongs to the main window's handler; when posting fails nobody else will free
  // it, so it is deleted here.
  if (!popup_ui::PostToMain(WM_OPEN_LINK, reinterpret_cast<win::WPARAM>(param), 0)) delete param;
}

void XTaskWnd::Claim(const std::string& taskId, int row) {
  popup_ui::Track("16_2_2");
  Json::Value params(Json::objectValue);
  params["taskId"] = taskId;
  // The claim is answered even when the pop-up has closed meanwhile: its reward tips and the
  // badge refresh do not need the window. The window's own part runs only while it lives.
  auto claim = std::make_shared<nbase::WeakFlag>();
  nbase::WeakFlagGuard window = life_;
  // Tab and type are noted now, because the trader may have changed the tab by the time the reply
  // comes.
  const int tab = listTab_;
  const auto type = tabs_.isArray() && tab < static_cast<int>(tabs_.size())
                        ? static_cast<uint32_t>(popup_ui::Int(tabs_[tab], "taskType"))
                        : 0u;
  // The callback holds claim itself, which keeps its own guard from expiring. That leaves window
  // as the only sign of whether this still exists, so it is tested before a member is used.
  XHttpClient::GetInstance().PostAsync(
      "/api/user/task/insert/reward", params, claim,
      [this, claim, window, tab, type, row, taskId](const XResponse& reply) {
        const bool alive = !window.expired();
        // A lost reply is neither a success nor a refusal: the reward may have been paid, so the
        // button is not given back before the list has been read.
        if (reply.IsUnconfirmed()) {
          SettleLostClaim(this, taskId, tab, type, row, claim, window, reply.LostAtMs());
          return;
        }
        if (!reply.IsSuccess()) {
          if (alive) EnableGoButton(tab, row);
          ShowTipsWnd("skin_icon_failed", L"", W(reply.GetErrorInfo()), L"");
          return;
        }
        const std::wstring amount = W(reply.GetDataString("amount"));
        ShowTipsWnd("skin_icon_success", L"", popup_ui::Format(L"11_13", {amount}), L"+$" + amount);
        if (alive) win::PostMessage(m_hWnd, WM_TASK_LOAD_TAB, static_cast<win::WPARAM>(tab), 0);
        popup_ui::PostToMain(WM_REFRESH_TASK_BADGE);
      },
      false);
}

// self may already be destroyed when a callback runs. It is only passed along until window has
// been found alive, and the tips and the badge refresh do without it.
void XTaskWnd::SettleLostClaim(XTaskWnd* self, const std::string& taskId, int tab, uint32_t type, int row,
                               nbase::WeakFlagPtr claim, nbase::WeakFlagGuard window, uint64_t lostAtMs) {
  // The tab's list shows the task (or its sub-task) received, or still waiting to be claimed; read
  // while the claim may still land, it tells only a reward received: it is read once more then.
  const bool early = win::ClockNowMs() <= lostAtMs + request_kind::kLateArrivalMs;
  Json::Value params(Json::objectValue);
  params["taskType"] = type;
  XHttpClient::GetInstance().PostAsync(
      "/api/user/task/select/type", params, claim,
      [self, claim, window, tab, type, row, taskId, early, lostAtMs](const XResponse& list) {
        ChangeFate fate = FateFromList(&list, [&taskId](const Json::Value& data) -> std::optional<bool> {
          const Json::Value& tasks = data.isObject() ? data["infoList"] : Json::Value::nullSingleton();
          if (!tasks.isArray()) return std::nullopt;
          for (const Json::Value& task : tasks) {
            const Json::Value& subs = task["combinationList"];
            // The claimed id may be that of a sub-task or of a whole task, so both are compared.
            // An id that is not in the list gives no answer.
            for (const Json::Value& t : subs.isArray() ? subs : Json::Value(Json::arrayValue))
              if (Text(t, "id") == taskId) return ClaimShown(t);
            if (Text(task, "id") == taskId) return ClaimShown(task);
          }
          return std::nullopt;
        });
        // In an early read only a received reward is final. A task still waiting may change when
        // the claim lands late, so this round tells that the outcome is open and plans another.
        if (early && fate != ChangeFate::kCarriedOut) {
          ShowFateTips(ChangeFate::kCannotTellYet, L"");
          // Aims one millisecond past the period in which a read counts as early. With at 5000 and
          // now 4200 the wait is 800; with now 5300 it is 1, since the unsigned difference would
          // wrap round.
          const uint64_t at = lostAtMs + request_kind::kLateArrivalMs + 1, now = win::ClockNowMs();
          // The timer belongs to no window, so that it still fires after the pop-up has closed.
          win::SetTimer(nullptr, 0, static_cast<win::UINT>(at > now ? at - now : 1),
                        [self, claim, window, tab, type, row, taskId, lostAtMs](win::HWND, win::UINT, win::UINT_PTR id,
                                                                               win::DWORD) {
                          // A timer repeats until it is killed, so this comes first and makes it
                          // fire once.
                          win::KillTimer(nullptr, id);
                          SettleLostClaim(self, taskId, tab, type, row, claim, window, lostAtMs);
                        });
          return;
        }
        ShowFateTips(fate, L"");
        if (fate == ChangeFate::kCarriedOut) popup_ui::PostToMain(WM_REFRESH_TASK_BADGE);
        // Past this point self is used, so the window has to be alive.
        if (window.expired()) return;
        // The list is drawn only while its tab is still the loaded one. Otherwise it would replace
        // the rows of the tab the trader has moved to.
        if (list.IsSuccess() && tab == self->listTab_)
          self->OnTaskListReply(tab, type, list);  // the tasks as the broker has them now
        else if (fate != ChangeFate::kCarriedOut)
          self->EnableGoButton(tab, row);
      },
      false);
}

void XTaskWnd::EnableGoButton(int tab, int row) {
  // The row's panel may show another tab's task by now; only the same row of the same tab is
  // given back its button.
  if (tab != listTab_) return;
  auto* list = FindChildByName2<kit::SListViewBase>("lv_task");
  // A row without a panel needs nothing here, because FillRow sets the button when the row is next
  // filled.
  kit::SWindow* panel = list ? list->GetItemPanel(row) : nullptr;
  if (kit::SWindow* go = panel ? panel->FindChildByName("btn_go") : nullptr) go->EnableWindow(true, true);
}
