// The real engine: WebKitGTK views embedded in the GTK display backend's windows (one
// GtkWidget per view, placed over the host window's client area). All views share one web
// context, so they share cookies and storage.
#pragma once

#include <memory>

#include "platform/web/WebView.h"

namespace web {

// Null when the GTK display backend does not run.
std::shared_ptr<WebEngine> CreateWebKitEngine();

}  // namespace web
