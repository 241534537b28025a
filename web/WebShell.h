// What the web windows need of the application shell, and the address rules they share: the
// theme parameter, the common query fields (with the trade token only where it may go), and
// in-app links (addresses that are not web addresses go to the main window as commands).
//
// The shell sets the sources at start-up (tests set their own); everything is read on the
// user-interface thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win/Types.h"

class WebShell {
 public:
  static WebShell& Get();

  // "theme=0" for the white theme, "theme=1" for the black one. Default: the black theme.
  std::function<std::string()> themeParam;
  // The common query fields as "k=v&k=v" (XHttpClient::GetCommonQuery). Default: none.
  std::function<std::string()> commonQuery;
  // Hosts whose https pages may carry the trade token and the user id: each a host name that
  // matches itself and its sub-domains ("dravik.example" matches "www.dravik.example").
  std::vector<std::string> tokenHosts = {"dravik.example"};
  // The broker's own hosts, whose pages a link from outside the program (a pushed notice) may
  // open inside it: those of the configured server (the site's root and the API host, as
  // configured or discovered). Default: the token hosts.
  std::function<std::vector<std::string>()> ownHosts;

  std::string ThemeParam() const;
  // The common query for a page at url: without "tradeToken" and "uuid" unless the page is an
  // https page of a token host as the program's host check reads it (base/UrlHost.h). Every
  // page that gets the common query gets it from here.
  std::string CommonQueryFor(const std::string& url) const;
  bool MayCarryToken(const std::string& url) const;
  std::vector<std::string> OwnHosts() const { return ownHosts ? ownHosts() : tokenHosts; }
};

namespace weburl {

// Appends "?param" or "&param" (param is "name=value&..."), leaving out every field whose name
// the address's query already has: building an address twice never makes it longer.
std::string AppendQuery(const std::string& url, const std::string& param);
// True when the address's query has a field of that name.
bool HasQueryField(const std::string& url, const std::string& name);
// The host of an absolute address as the program's host check reads it, lower-case; "" when
// none or when the address could be read another way (base/UrlHost.h).
std::string HostOf(const std::string& url);
// Begins with "http" (any letter case unless caseSensitive).
bool IsWebAddress(const std::string& url, bool caseSensitive = false);
// True for an address the page must not load but hand to the main window: anything but web
// addresses, "about:" pages (a blank pane) and "file:" pages (the program's own help pages).
bool IsInAppLink(const std::string& url);
// An in-app link's command: the text after the first "://", or the whole text without one.
std::string LinkCommand(const std::string& url);
// Posts WM_OPEN_LINK with a new AppCommandParam holding command to the main window; false
// (nothing allocated) when there is no main window.
bool PostOpenLink(const std::string& command, win::LPARAM lParam);

// The program's own link scheme: "zerkit://mission" is the in-app command "mission".
inline constexpr char kAppScheme[] = "zerkit://";

// Where an address that the program did not make (a pushed notice's) may lead: the one rule
// for every such address.
enum class OutsideLink {
  kRefused,        // any other scheme (file:, data:, javascript:, smb:, plain http, ...) or an
                   // address that could be read another way
  kOwnPage,        // an https page of one of the broker's own hosts (WebShell::OwnHosts; plain
                   // http only on a loopback host named there): opened inside
  kAppCommand,     // the program's own scheme, run as an in-app command: with no click only
                   // one that opens an own page (what a page notice opens by itself)
  kDesktopBrowser  // an https page elsewhere: the desktop's browser, and only on a click
};
// An in-app command that opens a page ("webView..." or a web address) is judged by that page.
OutsideLink ClassifyOutsideLink(const std::string& url);
// True when the address may open with no click: an own page, or a command that opens one.
bool RunsWithoutClick(const std::string& url);
// Opens the address by that rule: an own page through openInside, a command through the main
// window (with no click only when RunsWithoutClick), a page elsewhere in the desktop's browser
// when the trader clicked it. False when it was refused.
bool OpenOutsideLink(const std::string& url, bool clicked, const std::function<void(const std::string&)>& openInside);

}  // namespace weburl
