/*
 * Moves a fixed address to the configured site by joining the root up to its path with the address
 * from its path on. Until SetSiteRoot has run, the root is empty and addresses come back
 * unchanged.
 */
#include "web/SitePages.h"

#include "web/WebShell.h"

namespace web {

namespace {

std::string& Root() {
  static std::string root;
  return root;
}

// Where the path of an absolute address begins ("/..." after the host), or its end.
std::string::size_type PathStart(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return std::string::npos;
  const auto path = url.find_first_of("/?#", scheme + 3);
  return path == std::string::npos ? url.size() : path;
}

}  // namespace

void SetSiteRoot(const std::string& root) { Root() = root; }

std::string SitePage(const std::string& builtIn) {
  const std::string& root = Root();
  const std::string host = weburl::HostOf(root);
  if (host.empty() || host == weburl::HostOf(builtIn) || !weburl::IsWebAddress(root)) return builtIn;
  const auto path = PathStart(builtIn);
  if (path == std::string::npos) return builtIn;
  // The root's own path is dropped: a root ending in ":81/x" and the path "/p?q=1" give
  // ":81/p?q=1".
  std::string base = root.substr(0, PathStart(root));
  return base + builtIn.substr(path);
}

}  // namespace web
