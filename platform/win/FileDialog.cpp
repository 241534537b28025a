/*
 * Keeps one process-wide file-open handler behind a mutex and turns its answer into the caller's
 * OPENFILENAME.
 */
#include "platform/win/FileDialog.h"

#include <mutex>

namespace win {

namespace {
std::mutex g_mutex;
FileDialogHandler g_handler;
}  // namespace

BOOL GetOpenFileName(OPENFILENAME* ofn) {
  if (!ofn) return FALSE;
  FileDialogHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Copied so the dialog runs without the mutex, which SetFileDialogHandler may need meanwhile.
    handler = g_handler;
  }
  std::string path;
  if (!handler || !handler(*ofn, &path) || path.empty()) return FALSE;
  ofn->file = path;
  return TRUE;
}

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::swap(g_handler, handler);
  return handler;
}

}  // namespace win
