// The shell's own small dialogs: what closing the main window does, the about box and the
// update prompt. User-interface thread only.
#pragma once

#include <json/value.h>

#include <string>

#include "ctrls/XDlg.h"

// "close_to_tray" as the user chooses it: "1" quits, anything else hides to the tray. OK
// stores the choice; Cancel stores nothing.
class XDlgSetting : public XDlg {
 public:
  XDlgSetting();
  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
};

// The version and build of the program.
class CDlgAbout : public XDlg {
 public:
  CDlgAbout();
  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
};

// The update prompt, modeless and kept hidden by the main window. The version check fills it;
// Show picks the page (3 forced, 2 an update, 1 none), the caption that names it and the height
// the page takes. A forced prompt keeps the main window disabled until a button closes it, and
// Cancel then quits.
class CDlgCheckUpdate : public XDlg {
 public:
  CDlgCheckUpdate();
  void SetVersion(bool forced, bool update, std::string url, Json::Value info);
  void Show(bool disableMain);
  int ShownPage() const;
  bool IsForced() const { return forced_; }
  bool HasUpdate() const { return update_; }
  const std::string& DownloadUrl() const { return url_; }

 private:
  // The window as tall as the page shown.
  void FitToPage();
  void Close(bool quitWhenForced);

  bool forced_ = false;
  bool update_ = false;
  std::string url_;
  Json::Value info_;
};
