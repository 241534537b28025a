#pragma once
// The file-open dialog of the GTK display backend (platform/win/FileDialog.h): a GTK file
// chooser run modally on the user-interface thread, with the request's filters.

namespace gtk {

// Installs the GTK file chooser as the platform's file-open dialog. Called by
// UseDisplayBackend once GTK runs.
void InstallFileDialog();

}  // namespace gtk
