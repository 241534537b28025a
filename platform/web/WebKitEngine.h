// The real engine as the program sees it: WebKitGTK views drawn off the screen, whose pictures
// the program paints into its windows on the GTK display backend. The engine lives in a module
// (WebKitModule.h) that is loaded when the first view is made, so that a program that shows no
// page never maps WebKitGTK. A module that is missing or refuses to start is tried once:
// CreateView then answers null, and the web controls show the program's own notice in the
// page's place.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/web/WebView.h"

namespace web {

// Null when the GTK display backend does not run.
std::shared_ptr<WebEngine> CreateWebKitEngine();
// Where the module is looked for (empty: beside the program, then where it was built).
void SetWebKitModuleForTesting(const std::string& path);

}  // namespace web
