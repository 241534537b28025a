// The box a start shows when a file of the installation stands in its way: what it is, in
// words of its own (the installation's language tables may be what is broken), and OK. It needs
// nothing of the theme's files. Modal on the user-interface thread; a quit signal ends it.
#pragma once

#include <string>

namespace InstallFaultBox {
// Shows the box until it is closed; `fault` names the file and what stands there.
void Show(const std::string& fault);
}  // namespace InstallFaultBox
