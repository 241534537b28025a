#include "account/AccountShell.h"

#include <cctype>
#include <optional>

#include "base/UrlHost.h"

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

// Scheme, host and path of an http or https address as the program's host check reads it
// (base/UrlHost.h), lower-case; false for anything else, a user part before "@" included.
bool SplitAddress(const std::string& url, Address* out) {
  const std::optional<urlhost::Address> a = urlhost::Parse(url);
  if (!a || (a->scheme != "https" && a->scheme != "http")) return false;
  out->https = a->scheme == "https";
  out->host = a->port < 0 ? a->host : a->host + ":" + std::to_string(a->port);
  out->path = a->path;
  for (char& c : out->path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return true;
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
