// What of the program's own files (the theme's layouts and tables, the skins, the formula store,
// its configuration beside it) could not be read or is damaged: the program cannot run as
// installed, and the start says so once and ends. Readers note what they met; the start asks.
//
// Thread-safe: readers on any thread note, the user-interface thread asks.
#pragma once

#include <string>

namespace win {

// Notes a file of the installation that stands in the way ("<path> is a FIFO"); the first one
// noted since the last Forget is the one told.
void NoteInstallFault(const std::string& what);
// The first fault noted, empty when none.
std::string InstallFault();
// A new start (in-process tests run several) begins with none.
void ForgetInstallFaults();

}  // namespace win
