/*
 * Holds the one shared instance, built on the first Get call.
 */
#include "quote/QuoteShell.h"

QuoteShell& QuoteShell::Get() {
  static QuoteShell shell;
  return shell;
}
