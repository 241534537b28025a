/*
 * Makes four control classes known to the application's object factory, by type alone: no tag is
 * passed to it here.
 */
#include "web/WebControls.h"

#include "platform/kit/SApplication.h"
#include "web/SBrowserTabCtrl.h"
#include "web/SMBWebView.h"
#include "web/SWkeWebkit.h"

void RegisterWebControls() {
  kit::SObjectFactory& factory = kit::SApplication::Get().GetFactory();
  factory.RegisterWindowClass<kit::SMBWebView>();
  factory.RegisterWindowClass<kit::SWkeWebkit>();
  factory.RegisterWindowClass<kit::SBrowserTabCtrl>();
  factory.RegisterWindowClass<kit::SBrowserTab>();
}
