#include "account/AccountShell.h"

#include <cctype>

AccountShell& AccountShell::Get() {
  static AccountShell links;
  return links;
}

std::string AccountShell::SignInPage(int loginType) const {
  std::string host = authHost.empty() ? webRoot : authHost;
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host + (loginType == 1 ? "/tovrapcstatic/authlogin/index.html#/?logintype=1"
                                : "/tovrapcstatic/authlogin/index.html#/?logintype=2&version=2.8");
}

bool AccountShell::IsProviderPage(const std::string& url) const {
  std::string lower;
  for (char c : url) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool https = lower.rfind("https://", 0) == 0;
  bool http = lower.rfind("http://", 0) == 0;
  if (!https && !http) return false;
  std::string rest = lower.substr(https ? 8 : 7);
  size_t end = rest.find_first_of("/?#");
  std::string host = rest.substr(0, end);
  std::string path = end == std::string::npos || rest[end] != '/' ? "/" : rest.substr(end, rest.find_first_of("?#", end) - end);
  if (host.find('@') != std::string::npos) return false;  // "user@host" hides the real host
  for (const ProviderPage& p : providerPages) {
    if (host != p.host) continue;
    // Plain http only for a host named with its port: a local provider page, never the real ones.
    if (http && p.host.find(':') == std::string::npos) continue;
    if (p.path.empty() || path == p.path) return true;
  }
  return false;
}
