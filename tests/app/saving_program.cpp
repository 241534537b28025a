// The program as its own main runs it (headless: the test gives it no display), saving drawings
// while it waits for the trader to sign in. The first turn of a timer, which comes in the first
// message loop of the start (the splash's), is told on descriptor 3 as "0"; once the sign-in
// dialog waits, each turn saves one drawing of an instrument of its own ("SAVE<n>") into the data
// folder's "UserData/100042/" and tells its number (SaveGoods returned) on a line. The drawing
// store's writer is held, so every save is still queued when an end comes: an end that does not
// write what is queued loses them all. The polite-end test of app_restart_test.cpp ends it with
// signals.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "account/XLoginDlg.h"
#include "app/CDravikApp.h"
#include "base/AppServices.h"
#include "drawtool/CDrawToolData.h"
#include "platform/kit/SApplication.h"
#include "platform/win/Message.h"
#include "platform/win/UserFolders.h"

namespace {

// The start is over and the program waits in the sign-in dialog: nothing of its own start
// (which loads the signed-out index) comes after this.
bool WaitingForSignIn() {
  if (!AppServices::GetMainHwnd()) return false;
  for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
    if (auto* dlg = dynamic_cast<XLoginDlg*>(h); dlg && dlg->GetHwnd() && dlg->IsInModalLoop()) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // Not for the program's own children: the test reads to the end of the reports.
  ::fcntl(3, F_SETFD, FD_CLOEXEC);
  int saved = 0;
  bool looping = false;
  win::SetTimer(nullptr, 0, 10, [&saved, &looping](win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {
    if (!looping) dprintf(3, "0\n");
    looping = true;
    if (!WaitingForSignIn()) return;
    CDrawToolData* store = CDrawToolData::GetInstance();
    if (saved == 0) {
      store->LoadIndex(win::GetUserFolder(win::UserFolder::kData) + "/UserData/100042/");
      store->HoldWrites();
    }
    const std::string code = "SAVE" + std::to_string(++saved);
    store->SetDrawing(code, "day",
                      R"({"day":[{"dt":"line","l":)" + std::to_string(saved) + R"(,"r":2,"t":1.08345,"b":1.1}]})");
    store->SaveGoods(code);
    dprintf(3, "%d\n", saved);
  });
  CDravikApp app;
  app.InitInstance(args);
  app.Run();
  app.ExitInstance();
  return 0;
}
