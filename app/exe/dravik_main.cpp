// The program's entry point: real windows when a display is present, then the application
// object's start-up, message loop and shutdown. The exit status is 0, or 1 when a file of the
// installation (a layout, a language table, the formula store) stood in the start's way.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

#include "app/CDravikApp.h"
#include "platform/gtk/GtkBackend.h"
#include "platform/web/WebView.h"

int main(int argc, char** argv) {
  // Every thread that allocates would get an arena of its own, and the pool threads that parse
  // large replies leave theirs holding freed megabytes; a few shared arenas keep the heap close
  // to what is live (the threads allocate little and seldom at the same time).
  mallopt(M_ARENA_MAX, 4);
  std::vector<std::string> args(argv, argv + argc);
  if (gtk::DisplayAvailable()) {
    gtk::UseDisplayBackend();
    web::UseDisplayEngine();  // pages render in WebKitGTK; without a display they stay headless
  }
  CDravikApp app;
  app.InitInstance(args);
  app.Run();
  app.ExitInstance();
  // The files are written and the windows gone: a worker left blocked would hold the static
  // teardown's join for ever.
  if (app.LeftWorkerRunning()) {
    std::fflush(nullptr);
    std::_Exit(app.ExitStatus());
  }
  return app.ExitStatus();
}
