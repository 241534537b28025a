#pragma once
// XMsgBox: the program's message box ("LAYOUT:XML_MSG_BOX"). DoModal returns the id of the
// button that closed it: IDOK 1, IDCANCEL 2, IDRETRY 4, IDYES 6, IDNO 7. Button sets follow the
// message-box codes MB_OK 0, MB_OKCANCEL 1, MB_YESNO 4, MB_RETRYCANCEL 5 (others act as MB_OK).
// The first replacement text names the dismissing button (Cancel, No), the second the
// affirmative one (OK, Yes, Retry); MB_OK takes only the first.

#include <string>

#include "ctrls/XDlg.h"

class XMsgBox : public XDlg {
 public:
  enum : int { kOk = 0, kOkCancel = 1, kYesNo = 4, kRetryCancel = 5 };

  XMsgBox(std::wstring caption, std::wstring title, std::wstring content, std::string iconSkin = {},
          int buttonSet = kOk, bool centre = false);

  // Call before DoModal; empty texts keep the layout's captions.
  void SetButtonText(std::wstring text1, std::wstring text2);
  // Applied at once when the window exists.
  void SetMessage(std::wstring title, std::wstring content);

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  bool _HandleEvent(kit::EventArgs* evt) override;

 private:
  void ApplyMessage();
  void ApplyButtons();

  std::wstring m_caption, m_title, m_content;
  std::string m_iconSkin;
  int m_buttonSet;
  bool m_centre;
  std::wstring m_buttonText1, m_buttonText2;
};
