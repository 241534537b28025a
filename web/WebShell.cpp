/*
 * Decides what an address may carry and where it may lead. WebShell holds the sources, with a
 * default for one left unset; the weburl functions work on plain text and leave reading the host
 * to urlhost. An address from outside is judged by ClassifyOutsideLink, and OpenOutsideLink acts
 * on that verdict. Commands leave through PostOpenLink as a message to the main window.
 */
#include "web/WebShell.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/UrlHost.h"
#include "platform/kit/Text.h"
#include "platform/win/Message.h"
#include "platform/win/System.h"
#include "platform/win/Window.h"

WebShell& WebShell::Get() {
  static WebShell shell;
  return shell;
}

std::string WebShell::ThemeParam() const { return themeParam ? themeParam() : "theme=1"; }

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

std::vector<std::string> SplitFields(const std::string& query) {
  std::vector<std::string> fields;
  size_t start = 0;
  // Empty fields are dropped: "a=1&&b=2" gives two. At the last field end is the size, so start
  // becomes size + 1 and the loop ends; an empty query gives no fields.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    if (end > start) fields.push_back(query.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// Without a '=' find returns npos and the whole field is its name.
std::string FieldName(const std::string& field) { return field.substr(0, field.find('=')); }

}  // namespace

bool WebShell::MayCarryToken(const std::string& url) const { return urlhost::IsOwnAddress(url, tokenHosts); }

std::string WebShell::CommonQueryFor(const std::string& url) const {
  const std::string query = commonQuery ? commonQuery() : std::string();
  if (MayCarryToken(url)) return query;
  std::string kept;
  for (const std::string& field : SplitFields(query)) {
    const std::string name = FieldName(field);
    // For a page that may not have them, "tradeToken=x&lang=en&uuid=7" becomes "lang=en". Names
    // are compared with their letter case.
    if (name == "tradeToken" || name == "uuid") continue;
    if (!kept.empty()) kept += '&';
    kept += field;
  }
  return kept;
}

namespace weburl {

bool HasQueryField(const std::string& url, const std::string& name) {
  const size_t q = url.find('?');
  if (q == std::string::npos) return false;
  // A route after '#' carries its own query ("#/?logintype=1"): both count.
  std::string rest = url.substr(q + 1);
  // "a=1#/?b=2" becomes "a=1&/&b=2", so both a and b are found; the "/" left between them is just
  // a field with an odd name.
  std::replace(rest.begin(), rest.end(), '?', '&');
  std::replace(rest.begin(), rest.end(), '#', '&');
  for (const std::string& field : SplitFields(rest)) {
    if (FieldName(field) == name) return true;
  }
  return false;
}

std::string AppendQuery(const std::string& url, const std::string& param) {
  std::string added;
  for (const std::string& field : SplitFields(param)) {
    // The value plays no part: adding "a=2&b=3" to "p?a=1" gives "p?a=1&b=3", and the a already
    // there stays.
    if (HasQueryField(url, FieldName(field))) continue;
    if (!added.empty()) added += '&';
    added += field;
  }
  if (added.empty()) return url;
  return url + (url.find('?') == std::string::npos ? "?" : "&") + added;
}

std::string HostOf(const std::string& url) {
  const std::optional<urlhost::Address> address = urlhost::Parse(url);
  return address ? address->host : std::string();
}

bool IsWebAddress(const std::string& url, bool caseSensitive) {
  if (url.size() < 4) return false;
  return caseSensitive ? StartsWith(url, "http") : StartsWith(Lower(url.substr(0, 4)), "http");
}

bool IsInAppLink(const std::string& url) {
  if (IsWebAddress(url)) return false;
  // Five characters are enough to tell both "about" and "file:".
  const std::string lower = Lower(url.substr(0, 5));
  return lower.rfind("about", 0) != 0 && lower != "file:";
}

std::string LinkCommand(const std::string& url) {
  const size_t p = url.find("://");
  return p == std::string::npos ? url : url.substr(p + 3);
}

bool PostOpenLink(const std::string& command, win::LPARAM lParam) {
  win::HWND main = AppServices::GetMainHwnd();
  if (!main || !win::IsWindow(main)) return false;
  auto* param = new AppCommandParam;
  param->link = command;
  // The message carries a raw pointer. Once posted, the object belongs to whoever handles the
  // message; if posting fails nobody will get it, so it is freed here.
  if (!win::PostMessage(main, WM_OPEN_LINK, reinterpret_cast<win::WPARAM>(param), lParam)) {
    delete param;
    return false;
  }
  return true;
}

namespace {

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  // Just s is lowered, so prefix has to be given in lower case, as kAppScheme is.
  return s.size() >= prefix.size() && Lower(s.substr(0, prefix.size())) == prefix;
}

OutsideLink ClassifyPage(const std::string& url) {
  const std::vector<std::string> own = WebShell::Get().OwnHosts();
  // Asked first, because an own https page would also pass the https test below and go to the
  // desktop's browser.
  if (urlhost::IsOwnAddress(url, own, /*allowLoopbackHttp=*/true)) return OutsideLink::kOwnPage;
  const std::optional<urlhost::Address> address = urlhost::Parse(url);
  return address && address->scheme == "https" ? OutsideLink::kDesktopBrowser : OutsideLink::kRefused;
}

// The main window opens "webView<8th character on>" and commands that start with "http" as
// pages (app/LinkCommand.h); nullopt for every other command.
std::optional<std::string> CommandPage(const std::string& command) {
  // The word has seven letters and one more character after it is skipped: "webView:page" gives
  // "page". With nothing behind that, the page is empty.
  if (StartsWithNoCase(command, "webview")) return command.size() > 8 ? command.substr(8) : std::string();
  if (StartsWithNoCase(command, "http")) return command;
  return std::nullopt;
}

}  // namespace

OutsideLink ClassifyOutsideLink(const std::string& url) {
  if (!StartsWithNoCase(url, kAppScheme)) return ClassifyPage(url);
  // The scheme is no way around the rule for pages.
  const std::string command = kit::Trim(LinkCommand(url));
  const std::optional<std::string> page = CommandPage(command);
  if (!page) return command.empty() ? OutsideLink::kRefused : OutsideLink::kAppCommand;
  // A page elsewhere is refused here, not sent to the desktop's browser, since a command would
  // open it inside the program.
  return ClassifyPage(*page) == OutsideLink::kOwnPage ? OutsideLink::kAppCommand : OutsideLink::kRefused;
}

bool RunsWithoutClick(const std::string& url) {
  switch (ClassifyOutsideLink(url)) {
    case OutsideLink::kOwnPage:
      return true;
    case OutsideLink::kAppCommand:
      // A command that names a page got this verdict because the page is an own one, so naming a
      // page is enough here. "mission" names none and waits for a click.
      return CommandPage(kit::Trim(LinkCommand(url))).has_value();
    case OutsideLink::kDesktopBrowser:
    case OutsideLink::kRefused:
      break;
  }
  return false;
}

bool OpenOutsideLink(const std::string& url, bool clicked, const std::function<void(const std::string&)>& openInside) {
  switch (ClassifyOutsideLink(url)) {
    case OutsideLink::kOwnPage:
      if (openInside) openInside(url);
      return true;
    case OutsideLink::kAppCommand:
      // Anyone who reaches the push channel could send a command; one that opens a trading or
      // payment window or changes what is stored waits for the trader's click.
      if (!clicked && !RunsWithoutClick(url)) return false;
      return PostOpenLink(LinkCommand(url), 0);
    case OutsideLink::kDesktopBrowser:
      // Without a click the && stops before the browser is started, and the address counts as
      // refused.
      return clicked && win::ShellExecuteOpen(url);
    case OutsideLink::kRefused:
      break;
  }
  return false;
}

}  // namespace weburl
