// The one-time introduction of the quick-trade demo account ("LAYOUT:XML_DEMO_ACCT_DLG"): the
// layout holds its whole content; the control with id 1 ends it with IDOK (try the demo account),
// the one with id 2 with IDCANCEL. The quick-trade window runs it modally over the main window
// while the setting "demo_acct_dlg" is not "1". User-interface thread only.
#pragma once

#include "ctrls/XDlg.h"

class XDemoAcctDlg : public XDlg {
 public:
  XDemoAcctDlg() : XDlg("LAYOUT:XML_DEMO_ACCT_DLG") {}
};
