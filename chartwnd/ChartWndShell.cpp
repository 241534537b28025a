/*
 * Holds the single shell object, built on the first Get.
 */
#include "chartwnd/ChartWndShell.h"

ChartWndShell& ChartWndShell::Get() {
  static ChartWndShell shell;
  return shell;
}
