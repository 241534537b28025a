// The system's file-open dialog. The display backend installs the handler that shows it; with
// none installed (the headless backend) the dialog answers as if the user cancelled. Tests
// install a handler of their own to pick a file.
//
// User-interface thread; the call returns when the user has chosen or cancelled.
#pragma once

#include <functional>
#include <string>

#include "platform/win/Types.h"

namespace win {

inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;

struct OPENFILENAME {
  HWND hwndOwner = nullptr;
  // "(*.png;*.jpg)|*.png;*.jpg|All Files (*.*)|*.*||": pairs of a name and its patterns.
  std::string filter;
  std::string defExt;
  DWORD flags = 0;
  std::string file;  // the chosen path (UTF-8) on success
};

// TRUE with ofn->file set when the user chose a file; FALSE when cancelled or when no dialog
// can be shown.
BOOL GetOpenFileName(OPENFILENAME* ofn);

using FileDialogHandler = std::function<bool(const OPENFILENAME& request, std::string* path)>;
// Replaces the handler; returns the previous one. An empty handler cancels every request.
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);

}  // namespace win
