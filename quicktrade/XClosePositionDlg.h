// A modal dialog about a closed quick position ("LAYOUT:XML_CLOSE_POSITION_DLG"): the layout
// holds its whole content. The control with id 2 ends it with IDCLOSE (8), id 1 with IDOK.
// Nothing in the program opens it yet. User-interface thread only.
#pragma once

#include "ctrls/XDlg.h"

class XClosePositionDlg : public XDlg {
 public:
  XClosePositionDlg();
};
