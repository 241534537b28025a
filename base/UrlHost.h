// The program's one reading of where a web address leads, and its one test of whether that is
// one of its own hosts: every place that hands an address the trade token, the user id or the
// password (pages with the common query, the web sign-in, the API host chosen at start) asks
// here.
//
// GLib's GUri splits the address. Where the browser engine and the HTTP client could read it
// otherwise (the engine follows the WHATWG rules: a back-slash ends the host, tabs and line
// breaks vanish, percent-escapes and non-ASCII letters in the host are decoded or converted),
// the address is refused whole: backslashes, blanks and control characters anywhere, a user
// part before "@", and hosts that are no plain host name, IPv4 or bracketed IPv6 address. So a
// check can only err towards "not ours". Stateless; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace urlhost {

struct Address {
  std::string scheme;  // lower-case
  std::string host;    // lower-case, without a final dot; IPv6 without brackets
  int port = -1;       // -1: none given
  std::string path;    // as written (percent-escapes kept); "/" when none
};

// The scheme, host and port of an absolute address, or nothing when it has no host or could be
// read another way.
std::optional<Address> Parse(const std::string& url);

// "localhost", 127.0.0.0/8 in dotted decimal, and ::1.
bool IsLoopback(const std::string& host);

// The host is one of the domains or lies under one ("dravik.example" takes "www.dravik.example",
// never "evil-dravik.example").
bool IsWithin(const std::string& host, const std::vector<std::string>& domains);

// An https address on one of the domains; with allowLoopbackHttp also plain http on a loopback
// host that the domains name (the broker stand-in on this machine).
bool IsOwnAddress(const std::string& url, const std::vector<std::string>& domains, bool allowLoopbackHttp = false);

}  // namespace urlhost
