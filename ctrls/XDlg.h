#pragma once
// XDlg: the base of every modal dialog of the program. A kit host dialog built from a named
// layout whose own modal loop carries a filter: while the dialog runs, API replies, downloaded
// images and the older HTTP client's messages (all posted to the main window by workers) are
// processed here on the user-interface thread, and Enter never reaches the dialog's buttons.
//
// Owner: the caller creates the object, runs DoModal and destroys it after DoModal returns.
// UI thread only. Subclasses that handle Enter themselves override PreTranslateMessage and chain.

#include <string>

#include "platform/kit/SHostDialog.h"

class XDlg : public kit::SHostDialog, public kit::IMessageFilter {
 public:
  explicit XDlg(std::string layout);
  ~XDlg() override;

  // True when the message is consumed.
  win::BOOL PreTranslateMessage(win::MSG* msg) override;
  void OnFinalMessage(win::HWND hwnd) override;

  // Sets the text of the named child (anywhere in the dialog), and its "colorText" and "skin"
  // when those are not empty. Nothing when there is no such child.
  void SetChildText(std::string_view name, const std::wstring& text, const std::string& color = {},
                    const std::string& skin = {});

 private:
  bool m_filtering = false;
};
