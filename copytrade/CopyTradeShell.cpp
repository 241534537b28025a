/*
 * Keeps the single shared shell object, made at first use.
 */
#include "copytrade/CopyTradeShell.h"

CopyTradeShell& CopyTradeShell::Get() {
  static CopyTradeShell shell;
  return shell;
}
