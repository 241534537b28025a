// What the copy-trading windows take from the application shell: the static web host of the
// banner pages. The shell sets it at start-up; tests set their own. User-interface thread only.
#pragma once

#include <string>

class CopyTradeShell {
 public:
  static CopyTradeShell& Get();

  std::string webRoot = "https://www.dravik.example";
};
