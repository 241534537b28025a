// Pages of the product's own web site that the program opens at fixed addresses (the order
// panel's banner, the trading guide, the asset-protection page). A site configured in
// "server.ini" (root_url) serves them instead: the address keeps its path and query and takes
// the configured site's scheme, host and port. Without one, or when it names the same host,
// the address stays as written.
//
// The shell sets the site at start-up; read on the user-interface thread.
#pragma once

#include <string>

namespace web {

void SetSiteRoot(const std::string& root);
std::string SitePage(const std::string& builtIn);

}  // namespace web
