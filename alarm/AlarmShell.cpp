/*
 * Holds the program's one hook set, built on first use.
 */
#include "alarm/AlarmShell.h"

AlarmShell& AlarmShell::Get() {
  static AlarmShell shell;
  return shell;
}
