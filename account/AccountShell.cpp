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

namespace {

struct Address {
  bool https = false;
  std::string host;  // with the port when given
  std::string path;
};

// Scheme, host and path of an http or https address, lower-case; false for anything else and
// for an address whose host part names a user ("user@host" hides the real host).
bool SplitAddress(const std::string& url, Address* out) {
  std::string lower;
  for (char c : url) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  out->https = lower.rfind("https://", 0) == 0;
  if (!out->https && lower.rfind("http://", 0) != 0) return false;
  std::string rest = lower.substr(out->https ? 8 : 7);
  size_t end = rest.find_first_of("/?#");
  out->host = rest.substr(0, end);
  out->path = end == std::string::npos || rest[end] != '/' ? "/" : rest.substr(end, rest.find_first_of("?#", end) - end);
  return !out->host.empty() && out->host.find('@') == std::string::npos;
}

}  // namespace

bool AccountShell::IsProviderPage(const std::string& url, const std::string& signInPage) const {
  Address page;
  if (!SplitAddress(url, &page)) return false;
  Address signIn;
  const bool haveSignIn = SplitAddress(signInPage.empty() ? SignInPage(1) : signInPage, &signIn);
  for (const ProviderPage& p : providerPages) {
    if (p.host.empty()) {
      if (!haveSignIn || page.host != signIn.host || page.https != signIn.https) continue;
    } else {
      if (page.host != p.host) continue;
      // Plain http only for a host named with its port: a local provider page, never the real ones.
      if (!page.https && p.host.find(':') == std::string::npos) continue;
    }
    if (p.path.empty() || page.path == p.path) return true;
  }
  return false;
}
