/*
 * Runs the main window from its set-up to the end of the message loop, and routes the program's
 * own messages to the handlers. PreTranslateMessage, as a filter of the loop, takes hand-over,
 * reply and key messages before dispatch. ProcessWindowMessage takes the window's messages and
 * gives the private ones to HandlePrivateMessage, which tries the chart, control and popup
 * handlers for what it does not know. Sign-in and quitting go through posted messages, so the
 * handler that asks for them returns first. Replies wait in replyByUrl_, under replyLock_, until
 * they are taken.
 */
#include "app/XMainWnd.h"

#include <stdexcept>

#include "account/AccountWindows.h"
#include "app/CDravikApp.h"
#include "app/MainMessages.h"
#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/UserDataMgr.h"
#include "chart/BlockKLine.h"
#include "chartwnd/SChartWnd.h"
#include "ctrls/SShellNotifyIcon.h"
#include "ctrls/XGuildWnd.h"
#include "formula/runtime/Technique.h"
#include "message/NoticeLedger.h"
#include "message/XAlertWnd.h"
#include "net/HttpClient.h"
#include "net/CUATracker.h"
#include "net/XHttpClient.h"
#include "net/XImageManager.h"
#include "net/XNetClient.h"
#include "net/XPushClient.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Input.h"
#include "platform/win/NotifyIcon.h"
#include "platform/win/System.h"
#include "platform/win/ThreadPool.h"
#include "platform/win/Window.h"
#include "trade/XWndPopHistory.h"
#include "app/ShellDialogs.h"
#include "alarm/CAlarmDataMgr.h"
#include "alarm/XMarketAlarmWnd.h"
#include "chart/BlockChart.h"
#include "chartwnd/XF10Dlg.h"
#include "drawtool/CDlgDrawToolWnd.h"

namespace {
// Shared by the whole process and set from outside. While it is empty, OnShowLoginDialog only
// brings the window forward.
XMainWnd::LoginDialogRunner g_loginRunner;
constexpr win::UINT kOpenOrderDialogByCode = 3139;  // no sender yet; kept as an entry point
}

void XMainWnd::SetLoginDialogRunner(LoginDialogRunner runner) { g_loginRunner = std::move(runner); }

XMainWnd::XMainWnd()
    : SHostWnd("LAYOUT:XML_MAIN_WND"), displayOptions_(std::make_unique<chart::ChartDisplayOptions>()) {
  BindControls();
}

// Covers a window that ends without OnQuit or WM_DESTROY. After a normal end the pool is already
// gone and the popup has no handle, so both tests fail.
XMainWnd::~XMainWnd() {
  loop_.RemoveMessageFilter(this);
  if (popHistory_ && popHistory_->GetHwnd()) popHistory_->DestroyWindow();
  if (workerPool_) workerPool_->stop();
}

void XMainWnd::OnFinalMessage(win::HWND hwnd) {
  char line[64];
  std::snprintf(line, sizeof line, "XMainWnd:RemoveMessageFilter %p\r\n", static_cast<void*>(this));
  win::OutputDebugStringA(line);
  // The loop was given a bare pointer to this object, so the filter has to be out before the
  // object goes. The destructor removes it again for the case where this message never came.
  loop_.RemoveMessageFilter(this);
  SHostWnd::OnFinalMessage(hwnd);
}

void XMainWnd::OnInitDialog() {
  win::SetWindowText(m_hWnd, "Dravik Speed");
  // The program's logo stands for the window on the desktop (task bar, window switcher).
  if (kit::BitmapPtr logo = kit::SApplication::Get().LoadImage("ICON:ICON_LOGO")) {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    if (IconPixels(logo.get(), 0, &width, &height, &pixels)) win::SetWindowIcon(m_hWnd, width, height, pixels);
  }
  loop_.AddMessageFilter(this);
  // Request callbacks capture this; weakFlag_ is handed over with them, as in CheckForUpdate, to
  // tie them to the window's life.
  weakFlag_ = std::make_shared<nbase::WeakFlag>();
  quoteGuard_ = std::make_shared<nbase::WeakFlag>();
  FillPeriodCombo();
  SetPaneCount(paneCount_);
  workerPool_ = std::make_unique<win::ThreadPool>(2);
  if (kit::SWindow* showBill = FindChildByName("ck_show_bill")) showBill->SetCheck(false);
  SelectMainPage(0);

  const kit::CSize start = StartSize();
  // A width of 0 means the layout's own size stays. SWP_NOMOVE keeps the position, so the left and
  // top passed below have no effect.
  if (start.cx > 0) {
    if (GetRoot()) GetRoot()->SetAttribute("minsize", "1440,840");
    win::RECT rc;
    win::GetWindowRect(m_hWnd, &rc);
    win::SetWindowPos(m_hWnd, nullptr, rc.left, rc.top, start.cx, start.cy, win::SWP_NOMOVE | win::SWP_NOZORDER);
  }
  UpdateBillTabTitles(101);

  updatePrompt_ = std::make_unique<CDlgCheckUpdate>();
  // Created without WS_VISIBLE, so it stays hidden until Show. WM_INITDIALOG is sent by hand here,
  // and a prompt that could not be created is dropped, which lets later code test the pointer
  // alone.
  if (updatePrompt_->Create(m_hWnd, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW))
    win::SendMessage(updatePrompt_->GetHwnd(), win::WM_INITDIALOG, 0, 0);
  else
    updatePrompt_.reset();
  CreateChartPopups();

  popHistory_ = std::make_unique<XWndPopHistory>();
  // Set before the window is created and initialised, so the count can be asked for from its first
  // message on.
  popHistory_->alarmCount = [] { return CAlarmDataMgr::GetInstance().GetAlarmCount(); };
  if (popHistory_->Create(m_hWnd, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW)) {
    win::SendMessage(popHistory_->GetHwnd(), win::WM_INITDIALOG, 0, 0);
    // Its tab counts follow the holdings reloads like the main window's.
    if (CDravikApp* app = CDravikApp::Instance()) app->RegisterWindow(popHistory_->GetHwnd());
  } else {
    popHistory_.reset();
  }
  SetUpGuides();
  CreatePopups();
}

// The fixed start size is used only where the work area is wider than it: 1920 across gives 1440
// by 840, while exactly 1440 gives an empty size and changes nothing.
kit::CSize XMainWnd::StartSize() {
  const win::RECT work = win::GetWorkArea();
  return work.right - work.left > 1440 ? kit::CSize(1440, 840) : kit::CSize();
}

void XMainWnd::OnStartupEnded() {
  CDravikApp* app = CDravikApp::Instance();
  // The panes were built before the catalogue came.
  if (app) app->BroadcastMessage(WM_EXCHANGE_GROUPS_RELOADED, 0, 0);
  win::SetForegroundWindow(m_hWnd);
  if (app && app->IsLoggedIn()) {
    // Posted rather than sent, so they run after this method returns and in this order: the
    // sign-in is handled before the positions and the entrusts.
    win::PostMessage(m_hWnd, WM_LOGIN_CHANGED, 0, 0);
    win::PostMessage(m_hWnd, WM_POSITIONS_CHANGED, 0, 0);
    win::PostMessage(m_hWnd, WM_ENTRUSTS_CHANGED, 0, 0);
  } else {
    // A remembered session refused at start (taken over elsewhere, or expired): the filled
    // dialog says why it asks again.
    if (app) reloginNotice_ = kit::Utf8ToW(app->StartSignInNotice());
    // The signed-out state is handled before the dialog opens. The second message carries 0, since
    // a 1 would make OnShowLoginDialog clear the notice just stored.
    win::PostMessage(m_hWnd, WM_LOGGED_OUT, 0, 0);
    win::PostMessage(m_hWnd, WM_SHOW_LOGIN_DIALOG, 0, 0);
  }
}

void XMainWnd::HidePopHistory() {
  if (popHistory_ && popHistory_->GetHwnd()) win::ShowWindow(popHistory_->GetHwnd(), win::SW_HIDE);
}

void XMainWnd::OnSelectBillPage(int id) {
  // Without the popup, which OnInitDialog drops when it cannot be created, choosing a bill page
  // does nothing.
  if (!popHistory_ || !popHistory_->GetHwnd()) return;
  if (win::IsWindowVisible(popHistory_->GetHwnd()))
    win::BringWindowToTop(popHistory_->GetHwnd());
  else
    win::ShowWindow(popHistory_->GetHwnd(), win::SW_SHOW);
  popHistory_->SelectPage(id);
}

void XMainWnd::BringToFront() {
  // A minimised window needs SW_RESTORE and one hidden by OnClose needs SW_SHOW. The tabs come
  // back in either case, because minimising and closing both hide them.
  if (win::IsIconic(m_hWnd))
    win::ShowWindow(m_hWnd, win::SW_RESTORE);
  else if (!win::IsWindowVisible(m_hWnd))
    win::ShowWindow(m_hWnd, win::SW_SHOW);
  if (kit::SWindow* tabs = FindChildByName("tb_main")) tabs->SetVisible(true, true);
  win::SetForegroundWindow(m_hWnd);
}

void XMainWnd::RestoreAndRaise() {
  if (!m_hWnd || !win::IsWindow(m_hWnd)) return;
  BringToFront();
  // GetLastActivePopup answers the window itself when it owns no active popup. Otherwise the popup
  // goes on top, so a modal dialog is not left behind the window it disabled.
  win::HWND popup = win::GetLastActivePopup(m_hWnd);
  if (popup && popup != m_hWnd && win::IsWindow(popup)) win::BringWindowToTop(popup);
}

void XMainWnd::KillSignedInTimers() {
  // Killing a timer that was never armed does no harm, so the whole set is ended without asking
  // which are running. A new timer that belongs to the signed-in state has to join this list.
  for (win::UINT_PTR id : {kPumpTimer, kUpdateCheckTimer, kUnusedTimer, kOptionTimer, kHoldingsTimer, kAccountTimer,
                           kDelayedCheckTimer})
    win::KillTimer(m_hWnd, id);
  XHttpClient::GetInstance().SetBeat(false);
}

void XMainWnd::RequestQuit() {
  // Raised before anything else so that OnActivate stops telling the other windows about changes.
  // The window is destroyed later, from the posted message, and not under the caller's feet.
  quitting_ = true;
  KillSignedInTimers();
  XHttpClient::GetInstance().Uninit();
  win::PostMessage(m_hWnd, WM_APP_QUIT, 0, 0);
}

void XMainWnd::OnQuit() {
  CDravikApp* app = CDravikApp::Instance();
  // The quit message can arrive more than once, from RequestQuit and from the sign-in dialog; the
  // exiting flag lets only the first one through.
  if (AppServices::IsExiting()) return;
  AppServices::SetExiting(true);
  // What computes in the background stops first, then the quote and push channels, and the window
  // goes last, so that work still running does not find it destroyed.
  if (CTechnique* calc = CTechnique::GetInstance()) calc->Stop();
  if (workerPool_) {
    workerPool_->stop();
    workerPool_.reset();
  }
  XNetClient::GetInstance().Stop();
  XPushClient::GetInstance().Stop();
  if (app) app->SetLoggedIn(false);
  DestroyWindow();
}

void XMainWnd::OnClose() {
  // Hidden without a notification area the window could never be brought back: closing quits.
  if (CUserDataMgr::GetInstance().GetUserValue("close_to_tray") == "1" || !win::IsTrayAvailable()) {
    RequestQuit();
    return;
  }
  // Only hidden: timers, channels and the sign-in carry on, and BringToFront undoes this.
  win::ShowWindow(m_hWnd, win::SW_HIDE);
  if (kit::SWindow* tabs = FindChildByName("tb_main")) tabs->SetVisible(false, true);
  HidePopHistory();
}

void XMainWnd::OnShowLoginDialog(win::WPARAM wp) {
  // The dialog's runner does not return until the user is done, and messages are handled
  // meanwhile; a second request arriving then must not open another dialog.
  if (loginDialogOpen_) return;
  if (wp == 1) reloginNotice_.clear();
  BringToFront();
  if (!g_loginRunner) return;
  // Raised only once a runner is known to exist; raised earlier, a missing runner would block
  // every later request.
  loginDialogOpen_ = true;
  int result = g_loginRunner(m_hWnd, reloginNotice_);
  // On 2 the program quits, and loginDialogOpen_ stays up on purpose of the early return: no
  // further dialog can open while the quit message is waiting.
  if (result == 2) {
    win::PostMessage(m_hWnd, WM_APP_QUIT, 0, 0);
    return;
  }
  loginDialogOpen_ = false;
}

void XMainWnd::OnRequestLogin(win::WPARAM wp) {
  // Here 1 keeps the notice and the page, for a session the server ended; any other value is a
  // plain request, which clears the notice and goes back to page 0. OnShowLoginDialog reads its
  // own 1 the other way round, as an order to clear the notice.
  if (wp != 1) {
    reloginNotice_.clear();
    SelectMainPage(0);
  }
  win::PostMessage(m_hWnd, WM_LOGGED_OUT, 0, 0);
  win::PostMessage(m_hWnd, WM_SHOW_LOGIN_DIALOG, 0, 0);
}

win::BOOL XMainWnd::PreTranslateMessage(win::MSG* msg) {
  // The hand-over message's number comes from a call at run time, so it cannot be a case label
  // below. TRUE means the message is used up and is not dispatched.
  if (msg->message == CDravikApp::HandOverMessage()) {
    RestoreAndRaise();
    return win::TRUE;
  }
  switch (msg->message) {
    case WM_IMAGE_LOADED:
      XImageManager::GetInstance().Process();
      return win::TRUE;
    case WM_HTTP_RESPONSE:
      XHttpClient::GetInstance().Process();
      return win::TRUE;
    case WM_HTTPCLIENT_COMPLETE:
    case WM_HTTPCLIENT_ERROR:
    case WM_HTTPCLIENT_PROGRESS:
      RelayHttpClientMessage(msg);
      return win::TRUE;
    case win::WM_KEYDOWN:
    case win::WM_KEYUP:
      return FilterChartKey(*msg) ? win::TRUE : win::FALSE;
    case win::WM_SYSKEYDOWN:
      // Windows reports F10 as a system key, which is why it is not found under WM_KEYDOWN.
      if (msg->wParam == win::VK_F10) {
        win::PostMessage(m_hWnd, WM_OPEN_PRODUCT_INFO, 0, 0);
        return win::TRUE;
      }
      return win::FALSE;
    case win::WM_CHAR: {
      if (MainPage() != 0 || win::GetForegroundWindow() != m_hWnd) return win::FALSE;
      wchar_t c = static_cast<wchar_t>(msg->wParam);
      bool alnum = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
      if (!alnum) return win::FALSE;
      // The window under the keyboard is asked first; an answer of 1 means it uses typed
      // characters itself.
      if (win::SendMessage(msg->hwnd, WM_QUERY_TAKES_KEYS, 1, 1) == 1) return win::FALSE;
      // Typing into an edit box is the box's business.
      if (SHostWnd* host = SHostWnd::FromHwnd(msg->hwnd))
        if (kit::SWindow* focus = host->GetFocus())
          if (std::string_view(focus->GetObjectClass()) == "edit" || std::string_view(focus->GetObjectClass()) == "richedit")
            return win::FALSE;
      // The typed character opens the search and becomes its first letter. The message itself is
      // not used up.
      OpenSearch(std::wstring(1, c));
      return win::FALSE;
    }
    default:
      return win::FALSE;
  }
}

bool XMainWnd::FilterChartKey(const win::MSG& msg) {
  if (MainPage() != 0 || msg.message != win::WM_KEYDOWN || !currentGoods_) return false;
  // The cast gives null when the pane holds some other kind of window, and the key then takes its
  // normal way.
  auto* chart = dynamic_cast<SChartWnd*>(PaneWindow("xChartWnd"));
  chart::CBlockKLine* block = chart ? chart->GetBlock() : nullptr;
  if (!block || msg.hwnd != block->GetHwnd()) return false;
  // The chart's own keys reach it by the normal dispatch; only paging is taken from it.
  win::WPARAM key = 0;
  // Paging up or down on the chart becomes an arrow key for the symbol list, so VK_PRIOR arrives
  // there as VK_UP. The key counts as used even when there is no symbol pane.
  if (msg.wParam == win::VK_PRIOR || msg.lParam == 0x00330001) key = win::VK_UP;
  if (msg.wParam == win::VK_NEXT || msg.lParam == 0x00340001) key = win::VK_DOWN;
  if (!key) return false;
  if (kit::SHostWnd* symbols = PaneWindow("xSymbolWnd"))
    win::SendMessage(symbols->GetHwnd(), win::WM_KEYDOWN, key, msg.lParam);
  return true;
}

void XMainWnd::OnActivate(win::WPARAM wp) {
  // The low word is the activation state, the high word tells whether the window is minimised.
  // With 0x00010000 the window is inactive and minimised, so the floating windows are hidden; with
  // 0x00000001 it is active at normal size and nothing is done.
  const int state = static_cast<int>(wp & 0xFFFF);
  const bool minimised = (wp >> 16) != 0;
  if (state != win::WA_INACTIVE && minimised) win::PostMessage(m_hWnd, WM_RAISE_POPUPS, 0, 0);
  if (quitting_ || !minimised) return;
  win::PostMessage(m_hWnd, WM_ACTIVATION_CHANGED, static_cast<win::WPARAM>(state), MainPage());
  if (CDravikApp* app = CDravikApp::Instance())
    app->BroadcastMessage(WM_ACTIVATION_CHANGED, static_cast<win::WPARAM>(state), MainPage());
  if (state != win::WA_INACTIVE) return;
  // The floating windows go with the minimised main window.
  HideDrawToolPalette();
  HidePopHistory();
  if (alertPopup_ && alertPopup_->GetHwnd()) win::ShowWindow(alertPopup_->GetHwnd(), win::SW_HIDE);
}

bool XMainWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                    win::LRESULT& result) {
  // Messages a pump without the loop's filters dispatches straight to the window.
  if (msg == CDravikApp::HandOverMessage() || msg == WM_HTTP_RESPONSE || msg == WM_IMAGE_LOADED) {
    // Rebuilt as a MSG so that both ways in share the code of PreTranslateMessage. These messages
    // are used up there whatever their parameters, so its answer is not needed.
    win::MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wp;
    m.lParam = lp;
    PreTranslateMessage(&m);
    result = 0;
    return true;
  }
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      result = 0;
      return true;
    case win::WM_ENABLE:
      // A modal dialog starts over the window: no guide bubble stays in front of it.
      if (!wp) XGuildWnd::RecheckAll();
      break;
    case win::WM_CLOSE:
      OnClose();
      result = 0;
      return true;
    case win::WM_DESTROY:
      if (popHistory_ && popHistory_->GetHwnd()) {
        // Taken off the broadcast list before it is destroyed, so no broadcast goes to a dead
        // handle.
        if (CDravikApp* app = CDravikApp::Instance()) app->UnregisterWindow(popHistory_->GetHwnd());
        popHistory_->DestroyWindow();
      }
      if (updatePrompt_ && updatePrompt_->GetHwnd()) updatePrompt_->DestroyWindow();
      DestroyChartPopups();
      DestroyPopups();
      // The base class is called here and not by leaving the switch, because the loop may be ended
      // only after it has done its part.
      SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
      // Ends Run's loop; a shutdown without it (ExitInstance alone) leaves no quit behind.
      if (loop_.IsRunning()) win::PostQuitMessage(1);
      result = 0;
      return true;
    case win::WM_SIZE:
      if (kit::SWindow* max = FindChildByName("btn_app_max")) {
        kit::SWindow* restore = FindChildByName("btn_app_restore");
        // A minimised size matches neither branch, so the buttons keep showing the state the
        // window returns to.
        if (wp == win::SIZE_MAXIMIZED) {
          max->SetVisible(false, true);
          if (restore) restore->SetVisible(true, true);
        } else if (wp == win::SIZE_RESTORED) {
          max->SetVisible(true, true);
          if (restore) restore->SetVisible(false, true);
        }
      }
      RepositionGuides();
      PlaceAlertPopup();
      if (CDravikApp* app = CDravikApp::Instance()) app->BroadcastMessage(WM_REPOSITION_POPUPS, 0, 0);
      break;
    case win::WM_PAINT:
      // Whatever changed the bill tabs' room (the window's size, the page shown again, the order
      // panel hidden), they fit it before they are drawn.
      UpdateLayout();
      // Comparing the width with billTabsRoom_ spares the refit on paints where the room is the
      // same.
      if (kit::SWindow* tabs = FindChildByName("panel_tab_bill"); tabs && tabs->GetClientRect().Width() != billTabsRoom_)
        FitBillTabs();
      break;
    case win::WM_MOVE:
      if (CDravikApp* app = CDravikApp::Instance()) app->BroadcastMessage(WM_REPOSITION_POPUPS, 0, 0);
      RepositionGuides();
      PlaceAlertPopup();
      break;
    case win::WM_SYSCOMMAND:
      // Windows uses the low four bits of the command for itself, so they are masked off: 0xF022
      // still counts as SC_MINIMIZE, 0xF020.
      if ((wp & 0xFFF0) == win::SC_MINIMIZE) {
        if (kit::SWindow* tabs = FindChildByName("tb_main")) tabs->SetVisible(false, true);
        HidePopHistory();
      } else if ((wp & 0xFFF0) == win::SC_RESTORE) {
        if (kit::SWindow* tabs = FindChildByName("tb_main")) tabs->SetVisible(true, true);
      }
      break;
    case win::WM_SHOWWINDOW:
      // Covers hiding and showing by whatever route, so the popup never stays behind alone and the
      // tabs follow the window.
      if (!wp) HidePopHistory();
      if (kit::SWindow* tabs = FindChildByName("tb_main")) tabs->SetVisible(wp != 0, true);
      break;
    case win::WM_ACTIVATEAPP:
      if (wp) win::PostMessage(m_hWnd, WM_RAISE_POPUPS, 0, 0);
      break;
    case win::WM_ACTIVATE:
      OnActivate(wp);
      break;
    case win::WM_COMMAND:
      // The whole value is compared, which fits menu commands, whose high word is 0. 600 brings
      // the window back and 601 quits, without asking about "close_to_tray".
      if (wp == 600) {
        CUATracker::GetInstance().Track("5_14_2", "");
        BringToFront();
        result = 0;
        return true;
      }
      if (wp == 601) {
        CUATracker::GetInstance().Track("5_14_3", "");
        RequestQuit();
        result = 0;
        return true;
      }
      break;
    case win::WM_TIMER:
      OnTimer(wp);
      break;
    case WM_CLOSE_POSITION:
      // These two senders wait for an answer, so the handler's value is passed back; messages
      // handled by HandlePrivateMessage answer 0.
      result = OnClosePosition(wp, lp);
      return true;
    case WM_SHOW_ORDER_NOTICE:
      result = OnShowOrderNotice(wp, lp);
      return true;
    default:
      if (HandlePrivateMessage(msg, wp, lp)) {
        result = 0;
        return true;
      }
      break;
  }
  return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

// True means handled, and the base class then does not see the message. The handlers in the
// default branch are tried in turn and the first to accept ends the search, so one number must not
// be used by two of them.
bool XMainWnd::HandlePrivateMessage(win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  CDravikApp* app = CDravikApp::Instance();
  switch (msg) {
    case WM_LOGIN_CHANGED:
      OnLoginChanged();
      return true;
    case WM_LOGGED_OUT:
      OnLoggedOut();
      return true;
    case WM_POSITIONS_CHANGED:
      OnPositionsChanged();
      return true;
    case WM_ENTRUSTS_CHANGED:
      OnEntrustsChanged();
      return true;
    case WM_LOAD_PRODUCT_DATA:
      OnLoadProductData(wp, lp);
      return true;
    case WM_FAVORITES_CHANGED:
      OnFavoritesChanged();
      return true;
    case WM_REFRESH_TASK_BADGE:
      RequestTaskCredit();
      return true;
    case WM_REFRESH_UNREAD_MAIL:
      RequestUnreadMail();
      return true;
    case WM_OPEN_CHECKIN_RULES:
      OpenCheckInRules();
      return true;
    case WM_SHOW_RESIGNIN_ANSWER:
    case WM_SHOW_RESIGNIN_TRANS:
      RunMakeUpDialog(msg == WM_SHOW_RESIGNIN_ANSWER);
      return true;
    case WM_BILL_NEW_MARK:
      OnBillNewMark(wp, lp);
      return true;
    case WM_SHOW_LOGIN_DIALOG:
      OnShowLoginDialog(wp);
      return true;
    case WM_REQUEST_LOGIN:
      OnRequestLogin(wp);
      return true;
    case WM_REFRESH_BACKGROUND:
      RequestSignInData();
      return true;
    case WM_HOLDINGS_UPDATED:
      // The controls of this window hear of it first, then the windows registered with the
      // application.
      if (GetRoot()) GetRoot()->SSendMessage(msg, wp, lp);
      if (app) app->BroadcastMessage(msg, wp, lp);
      return true;
    case WM_HOLDINGS_RELOADED:
      OnHoldingsReloaded(static_cast<int64_t>(wp));
      return true;
    case WM_REFRESH_ACCOUNT:
    case WM_REFRESH_ACCOUNT_AFTER_TRADE:
      RequestHoldings();
      RefreshAccount();
      return true;
    case WM_USER_INFO_CHANGED:
      RefreshAccount();
      return true;
    case WM_REFRESH_OPTION_HOLDINGS:
      RequestOptionHoldings();
      return true;
    case WM_ARM_DELAYED_CHECK:
      // Arming a timer that is already running starts its time again, so several requests within
      // 2000 ms lead to one check after the last.
      win::SetTimer(m_hWnd, kDelayedCheckTimer, 2000);
      return true;
    case WM_APP_QUIT:
      OnQuit();
      return true;
    case WM_RAISE_POPUPS:
      if (popHistory_ && popHistory_->GetHwnd() && win::IsWindowVisible(popHistory_->GetHwnd()))
        win::BringWindowToTop(popHistory_->GetHwnd());
      return true;
    case WM_PUSH_NOTIFICATION:
      OnPushNotification(wp);
      return true;
    case WM_REFRESH_OPTION_NOTICES:
      OnRefreshOptionNotices();
      return true;
    case WM_RESUBSCRIBE_QUOTES:
      OnResubscribeQuotes();
      return true;
    case WM_MAIN_TAB_SWITCHED:
      // Back on the trading page: the positions guide follows its tab, or shows now when a
      // reload found the first position while another page was up.
      if (wp && lp == 0 && positionGuidePending_) guideShowing_ ? RepositionGuides() : ShowPositionsGuide();
      PlaceAlertPopup();
      return true;
    case WM_SHOW_MAIN_WINDOW:
    case WM_TRAY_RESTORE:
      BringToFront();
      return true;
    case WM_NOTICE_BADGE:
      if (kit::SWindow* badge = FindChildByName("img_msg")) badge->SetVisible(wp != 0, true);
      return true;
    case WM_CLOSE_POSITION_TIPS:
      // Only a 1 is remembered; closing the tip otherwise leaves the stored value as it was.
      if (wp == 1) CUserDataMgr::GetInstance().SetUserValue("position_tips", "1");
      return true;
    case WM_SET_LANGUAGE:
      OnSetLanguage(wp);
      return true;
    case WM_SYMBOL_LIST_CHANGED:
      UpdateBillTabTitles(101);
      if (auto* his = FindChildByName2<kit::STabCtrl>("tb_his")) his->SetCurSel(0);
      CUATracker::GetInstance().Track("1_2_28", "");
      if (app) app->BroadcastMessage(msg, wp, lp);
      if (GetRoot()) GetRoot()->SSendMessage(msg, wp, lp);
      return true;
    case WM_OPEN_LINK:
      OnOpenLink(wp, lp);
      return true;
    case WM_OPEN_WEB_DIALOG:
      OnOpenWebDialog(wp, lp);
      return true;
    case WM_OPEN_ACTIVITY_PAGE:
      OnOpenActivityPage(wp, lp);
      return true;
    case WM_OPEN_HELP_PAGE:
      OpenHelplinePage(HelplinePage::kHelpPage);
      return true;
    case WM_OPEN_PROFILE_DOCUMENT:
      OnOpenProfileDocument(wp, lp);
      return true;
    case WM_OPEN_ORDER_FOR_CODE:
      OnOpenOrderForCode(wp);
      return true;
    case WM_OPEN_ORDER_DIALOG:
      OnOpenOrderDialog(wp, lp);
      return true;
    case kOpenOrderDialogByCode:
      OnOpenOrderDialogByCode(wp, lp);
      return true;
    case WM_SHOW_TRIAL_TRADE:
      OnShowTrialTrade(lp);
      return true;
    case WM_SELECT_SYMBOL:
      OnSelectSymbol(wp, lp);
      return true;
    case WM_SHOW_SYMBOL_CHART:
      // The single chart is shown first and the symbol selected after it; otherwise this is the
      // same as WM_SELECT_SYMBOL.
      ShowSingleChart();
      OnSelectSymbol(wp, lp);
      return true;
    case WM_SYNC_PERIOD_COMBO:
      if (FindChildByName("main_chart_head")) ShowChartPeriod(static_cast<int>(wp));
      return true;
    case WM_CHART_LAYOUT_CHANGED:
      SetPaneCount(static_cast<int>(wp));
      return true;
    case WM_SELECT_BILL_PAGE:
      OnSelectBillPage(static_cast<int>(wp));
      return true;
    case WM_OPEN_SETTINGS: {
      CUATracker::GetInstance().Track("5_15_1", "");
      // Nothing is read back from the dialog: OnClose looks up "close_to_tray" each time, so a new
      // choice counts from the next close.
      XDlgSetting dlg;
      dlg.DoModal(m_hWnd);
      return true;
    }
    case WM_SHOW_UPDATE_DIALOG:
      BringToFront();
      // Only a forced prompt disables the main window. The window is brought forward first, since
      // it may be hidden or minimised when the check answers.
      if (updatePrompt_) updatePrompt_->Show(updatePrompt_->IsForced());
      return true;
    default:
      return HandleChartMessage(msg, wp, lp) || HandleControlMessage(msg, wp, lp) ||
             HandlePopupMessage(msg, wp, lp);
  }
}

// ---- reply store ----------------------------------------------------------------------------

bool XMainWnd::CheckReply(const XResponse& reply) {
  // There are three outcomes: a session to renew gives false and keeps the server's words for the
  // sign-in dialog, success gives true, and everything else throws with the request's address as
  // its text. Callers must be ready for the exception.
  if (reply.IsRelogin()) {
    reloginNotice_ = kit::Utf8ToW(reply.GetErrorInfo());
    return false;
  }
  if (reply.IsSuccess()) return true;
  throw std::runtime_error(reply.GetTransferResult().url);
}

void XMainWnd::CheckWorkerReply(const XResponse& reply) {
  // The variant for worker threads: it leaves reloginNotice_ alone, which has no lock, and returns
  // the same way for a lost session as for success.
  if (reply.IsRelogin() || reply.IsSuccess()) return;
  throw std::runtime_error(reply.GetTransferResult().url);
}

void XMainWnd::StoreReply(const std::string& path, const XResponse& reply) {
  std::lock_guard<std::mutex> lock(replyLock_);
  // One reply is kept for each path; a newer one replaces one that was not taken yet.
  replyByUrl_[path] = reply;
}

XResponse XMainWnd::TakeReply(const std::string& path) {
  // Taking also removes, so a second call for the same path gets an empty XResponse, just as for a
  // path never stored.
  std::lock_guard<std::mutex> lock(replyLock_);
  return TakeReplyLocked(path);
}

XResponse XMainWnd::TakeReplyLocked(const std::string& path) {
  // The caller must hold replyLock_ already. The mutex is not recursive, so code that holds it has
  // to come here and not to TakeReply.
  auto it = replyByUrl_.find(path);
  if (it == replyByUrl_.end()) return XResponse();
  XResponse reply = std::move(it->second);
  replyByUrl_.erase(it);
  return reply;
}

void XMainWnd::CheckForUpdate(bool byUser) {
  XHttpClient::GetInstance().CheckUpdate(weakFlag_, [this, byUser](const XResponse& reply) {
    // A failed check leaves the prompt as it was and shows nothing, even when the user asked for
    // the check.
    if (!reply.IsSuccess() || !updatePrompt_) return;
    const Json::Value data = reply.GetData();
    bool update = false;
    if (!data.isNull()) {
      // A missing or empty address still leaves the download button somewhere to go.
      std::string url = data.isObject() && data["url"].isString() ? data["url"].asString() : std::string();
      if (url.empty()) url = "https://www.dravik.example";
      // Flags count only as whole numbers other than 0; a missing flag, or one sent as text, reads
      // as false.
      const bool forced = data.isObject() && data["isForcibly"].isIntegral() && data["isForcibly"].asInt() != 0;
      update = data.isObject() && data["update"].isIntegral() && data["update"].asInt() != 0;
      updatePrompt_->SetVersion(forced, update, url, data);
    } else {
      updatePrompt_->SetVersion(false, false, {}, data);
    }
    // The prompt is filled in either case but shown only for an update or on request: with update
    // 0 and byUser false the check passes unnoticed. Posting lets the reply's callback finish
    // before the prompt appears.
    if (update || byUser) win::PostMessage(m_hWnd, WM_SHOW_UPDATE_DIALOG, 0, 0);
  });
}
