// A library whose constructor never returns: while it runs, dlopen holds the dynamic loader's
// lock. It tells the process it is inside through the descriptor named by DRAVIK_CTOR_FD.
#include <unistd.h>

#include <cstdlib>

__attribute__((constructor)) static void BlockInsideDlopen() {
  if (const char* fd = std::getenv("DRAVIK_CTOR_FD")) {
    const char c = 1;
    if (::write(std::atoi(fd), &c, 1) != 1) std::abort();
  }
  for (;;) ::pause();
}
