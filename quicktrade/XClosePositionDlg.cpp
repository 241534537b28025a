/*
 * Loads the layout by name and routes command id 2 to IDCLOSE.
 */
#include "quicktrade/XClosePositionDlg.h"

XClosePositionDlg::XClosePositionDlg() : XDlg("LAYOUT:XML_CLOSE_POSITION_DLG") {
  OnCommandId(2, [this] { EndDialog(win::IDCLOSE); });
}
