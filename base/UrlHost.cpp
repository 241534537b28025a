/*
 * Splits a web address and decides whether its host is one of the given domains. Parse first
 * refuses characters and host forms that readers could treat differently, then lets GUri split the
 * rest and normalizes the host. IsWithin and IsLoopback test a bare host, and IsOwnAddress
 * combines all three with the scheme rule.
 */
#include "base/UrlHost.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace urlhost {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The text between "://" and the first "/", "?" or "#": what both readings take for the
// authority once back-slashes are gone.
std::string Authority(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  const size_t start = scheme + 3;
  const size_t end = url.find_first_of("/?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Letters, digits and hyphens in dot-separated labels, none empty.
bool IsHostName(const std::string& host) {
  if (host.empty() || host.front() == '.' || host.back() == '.' || host.find("..") != std::string::npos) return false;
  return std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
  });
}

bool IsIpv6(const std::string& host) {
  return host.find(':') != std::string::npos && std::all_of(host.begin(), host.end(), [](unsigned char c) {
           return std::isxdigit(c) || c == ':' || c == '.';
         });
}

std::string WithoutFinalDot(std::string host) {
  // Takes off one dot only, so "a.example.." keeps a final dot and IsHostName refuses it.
  if (!host.empty() && host.back() == '.') host.pop_back();
  return host;
}

}  // namespace

std::optional<Address> Parse(const std::string& url) {
  // The whole address is scanned before anything is split, so a tab in the path refuses it just as
  // one in the host does.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F || c == '\\') return std::nullopt;
  const std::string authority = Authority(url);
  if (authority.empty() || authority.find_first_of("@%") != std::string::npos) return std::nullopt;
  for (unsigned char c : authority)
    if (c >= 0x80) return std::nullopt;

  GError* error = nullptr;
  // With the encoded flag GUri leaves percent-escapes as written, which is what keeps path in its
  // original spelling. The unique_ptr releases the parsed address on every return.
  std::unique_ptr<GUri, void (*)(GUri*)> uri(g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, &error), g_uri_unref);
  if (error) g_error_free(error);
  if (!uri || !g_uri_get_scheme(uri.get()) || !g_uri_get_host(uri.get())) return std::nullopt;
  Address a;
  a.scheme = Lower(g_uri_get_scheme(uri.get()));
  a.host = Lower(g_uri_get_host(uri.get()));
  a.port = g_uri_get_port(uri.get());
  a.path = g_uri_get_path(uri.get());
  if (a.path.empty()) a.path = "/";
  // Comes before the host-name test, which would reject the colons.
  if (IsIpv6(a.host)) {
    // Only in brackets: GUri hands it back without them.
    if (authority.front() != '[') return std::nullopt;
    return a;
  }
  if (a.host.size() > 1) a.host = WithoutFinalDot(a.host);
  if (!IsHostName(a.host)) return std::nullopt;
  return a;
}

bool IsLoopback(const std::string& hostText) {
  const std::string host = WithoutFinalDot(Lower(hostText));
  if (host == "localhost" || host == "::1") return true;
  // 127.a.b.c written out in four decimal parts, as every reader of addresses takes it.
  int parts = 0;
  size_t start = 0;
  while (start <= host.size()) {
    const size_t end = std::min(host.find('.', start), host.size());
    const std::string part = host.substr(start, end - start);
    // The limit of three digits also keeps std::stoi from overflowing. An empty part, as in
    // "127..0.1" or an empty host, ends the walk here.
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    if (std::stoi(part) > 255 || (parts == 0 && part != "127")) return false;
    ++parts;
    // After the last part, start becomes size + 1 and the loop ends. "127.1" leaves with two parts
    // and "127.0.0.0.1" with five, so neither counts.
    start = end + 1;
  }
  return parts == 4;
}

bool IsWithin(const std::string& hostText, const std::vector<std::string>& domains) {
  const std::string host = WithoutFinalDot(Lower(hostText));
  if (host.empty()) return false;
  for (const std::string& d : domains) {
    const std::string domain = WithoutFinalDot(Lower(d));
    if (domain.empty()) continue;
    if (host == domain) return true;
    if (host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
        host[host.size() - domain.size() - 1] == '.')
      return true;
  }
  return false;
}

bool IsOwnAddress(const std::string& url, const std::vector<std::string>& domains, bool allowLoopbackHttp) {
  const std::optional<Address> a = Parse(url);
  // The domain test applies to loopback hosts too: "localhost" must be in the list even when
  // allowLoopbackHttp is set. The port plays no part.
  if (!a || !IsWithin(a->host, domains)) return false;
  if (a->scheme == "https") return true;
  return allowLoopbackHttp && a->scheme == "http" && IsLoopback(a->host);
}

}  // namespace urlhost
