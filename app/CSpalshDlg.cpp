/*
 * Runs the splash as a chain of messages the dialog posts to itself. Initialisation either sets a
 * one-second start timer or first queues host discovery, whose answer sets that timer. The timer
 * posts kStart, the pool runs the requests, and kSucceeded or kFailed brings the outcome back to
 * the window's thread. Results cross between the threads in result_ and discoveredHost_ under
 * mutex_, and the posted message says only that they are ready.
 */
#include "app/CSpalshDlg.h"

#include "app/CDravikApp.h"
#include "app/StartupFailBox.h"
#include "net/CUATracker.h"
#include "net/XHttpClient.h"
#include "platform/kit/SApplication.h"
#include "platform/win/Message.h"
#include "platform/win/ThreadPool.h"
#include "platform/win/UserFolders.h"
#include "platform/win/Window.h"
#include "quote/QuoteShell.h"

namespace {
const DiscoveryConfig* g_discovery = nullptr;
}

void CSpalshDlg::SetDiscoveryConfigForTesting(const DiscoveryConfig* config) { g_discovery = config; }

CSpalshDlg::CSpalshDlg() : SHostDialog("LAYOUT:XML_SPLASH_WND"), pool_(std::make_unique<win::ThreadPool>(1)) {}

// Stopped here because result_, discoveredHost_ and mutex_ are declared after pool_ and so are
// destroyed before it, while queued tasks use all three through this.
CSpalshDlg::~CSpalshDlg() { pool_->stop(); }

bool CSpalshDlg::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                      win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      // Breaks instead of returning, so the base class handles the message too.
      break;
    case win::WM_TIMER:
      if (wp == kStartTimer || wp == kAnimateTimer) {
        OnTimer(wp);
        result = 0;
        return true;
      }
      break;
    case kStartupMessage:
      OnStartupMessage(wp);
      result = 0;
      return true;
    default:
      break;
  }
  return SHostDialog::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void CSpalshDlg::OnInitDialog() {
  CUATracker::GetInstance().Track("0_2_1", "");
  CDravikApp* app = CDravikApp::Instance();
  if (!app || app->Config().serverConfigured) {
    win::SetTimer(m_hWnd, kStartTimer, 1000);
  } else {
    win::HWND self = m_hWnd;
    DiscoveryConfig config = g_discovery ? *g_discovery : DiscoveryConfig();
    // The task holds its own copies of the window handle and the configuration, so it reads
    // neither m_hWnd nor g_discovery from the pool thread.
    pool_->enqueue([this, self, config] {
      std::string host = DiscoverApiHost(config);
      if (!host.empty()) {
        XHttpClient::GetInstance().Init(host, 10000, 4);
        std::lock_guard<std::mutex> lock(mutex_);
        discoveredHost_ = host;
      }
      // Posted even when no host was found: the start timer is set only in answer to it, and
      // without it the requests would never begin.
      win::PostMessage(self, kStartupMessage, kDiscovered, 0);
    });
  }
  win::SetTimer(m_hWnd, kAnimateTimer, 1000);
  if (whileWaiting_) win::PostMessage(m_hWnd, kStartupMessage, kWhileWaiting, 0);
}

void CSpalshDlg::OnTimer(win::UINT_PTR id) {
  if (id == kStartTimer) {
    // A window timer repeats until killed, and each further tick would queue the requests again.
    win::KillTimer(m_hWnd, kStartTimer);
    win::PostMessage(m_hWnd, kStartupMessage, kStart, 0);
    return;
  }
  if (kit::SWindow* text = FindChildByName("lb_text")) {
    // One to three dots in turn: ticks_ 0, 1, 2 give 1, 2, 3 dots, and 3 gives 1 again.
    std::wstring dots(static_cast<size_t>(ticks_ % 3) + 1, L'.');
    text->SetWindowText(CDravikApp::FormatText(L"5_97") + dots);
  }
  ++ticks_;
}

void CSpalshDlg::OnStartupMessage(win::WPARAM command) {
  switch (command) {
    case kStart: {
      win::HWND self = m_hWnd;
      std::string cacheDir = CDravikApp::Instance() ? CDravikApp::Instance()->Files().cache
                                                    : win::GetUserFolder(win::UserFolder::kCache);
      pool_->enqueue([this, self, cacheDir] {
        StartupResult r = RunStartupRequests(cacheDir);
        // Read before the move, since r must not be relied on afterwards.
        bool ok = r.ok;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          result_ = std::move(r);
        }
        win::PostMessage(self, kStartupMessage, ok ? kSucceeded : kFailed, 0);
      });
      return;
    }
    case kWhileWaiting: {
      // Shown first: the work holds this thread for a while.
      win::UpdateWindow(m_hWnd);
      // Moved out and cleared before the call, so a repeated message finds nothing to run.
      std::function<void()> work = std::move(whileWaiting_);
      whileWaiting_ = nullptr;
      if (work) work();
      return;
    }
    case kDiscovered: {
      std::string host;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        host = discoveredHost_;
      }
      if (!host.empty() && CDravikApp::Instance()) CDravikApp::Instance()->SetApiHost(host);
      win::SetTimer(m_hWnd, kStartTimer, 1000);
      return;
    }
    case kSucceeded: {
      StartupResult r;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        r = std::move(result_);
      }
      QuoteShell::Get().exchangeGroups = ApplyStartup(r);
      if (CDravikApp* app = CDravikApp::Instance()) {
        app->SetFeedbackUrl(r.feedbackUrl);
        app->SetStartSignInNotice(r.signInNotice);
        if (r.signedIn) app->SetLoggedIn(true);
      }
      win::KillTimer(m_hWnd, kAnimateTimer);
      EndDialog(1);
      return;
    }
    case kFailed: {
      std::string error;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        error = result_.error;
      }
      // A retry goes straight to kStart, with no new discovery and no one-second delay.
      win::PostMessage(m_hWnd, kStartupMessage, AskRetry(error) ? kStart : kQuit, 0);
      return;
    }
    // kQuit lands here, as does any value without a case.
    default:
      win::KillTimer(m_hWnd, kAnimateTimer);
      EndDialog(2);
      return;
  }
}

bool CSpalshDlg::AskRetry(const std::string& error) { return StartupFailBox::Ask(m_hWnd, error); }
