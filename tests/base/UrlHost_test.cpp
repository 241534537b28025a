#include "base/UrlHost.h"

#include <gtest/gtest.h>

namespace {

// Each address as the browser engine would read it: where it reads a foreign host, or could,
// the address must never count as the broker's.
TEST(UrlHost, OnlyTheBrokersHttpsHostsAreItsOwnHowEverTheAddressIsWritten) {
  const std::vector<std::string> own = {"dravik.example"};
  struct Case {
    const char* name;
    std::string url;
    bool own;
  } cases[] = {
      {"the web root", "https://www.dravik.example/help", true},
      {"the domain itself", "https://dravik.example/", true},
      {"upper case", "HTTPS://WWW.DRAVIK.EXAMPLE/x", true},
      {"a port", "https://www.dravik.example:8443/p?q#f", true},
      {"a trailing dot", "https://www.dravik.example./p", true},
      {"plain http", "http://www.dravik.example/protect", false},
      {"back-slash: the engine connects to evil.example", "https://evil.example\\.dravik.example/", false},
      {"back-slash before a user part", "https://dravik.example\\@evil.example/", false},
      {"user part", "https://dravik.example@evil.example/", false},
      {"user part naming the foreign host", "https://evil.example@dravik.example/", false},
      {"user and password", "https://dravik.example:443@evil.example/", false},
      {"percent-encoded dot", "https://evil.example%2Edravik.example/", false},
      {"percent-encoded slash", "https://evil.example%2F.dravik.example/", false},
      {"percent-encoded NUL", "https://evil.example%00.dravik.example/", false},
      {"IDN look-alike letter", "https://dravik.\xD0\xB5xample/", false},
      {"IDN full-width dot", "https://evil.example\xE3\x80\x82" "dravik.example/", false},
      {"punycode of another name", "https://xn--drvik-5qa.example/", false},
      {"a tab the engine drops", "https://evil.com\t.dravik.example/", false},
      {"a line break", "https://evil.com\n.dravik.example/", false},
      {"a leading blank", " https://www.dravik.example/", false},
      {"no slashes after the scheme", "https:evil.example", false},
      {"three slashes", "https:///evil.example", false},
      {"a suffix of the name only", "https://evil-dravik.example/", false},
      {"the name as a sub-domain", "https://dravik.example.evil.com/", false},
      {"the name in the path", "https://evil.com/dravik.example", false},
      {"the name in the fragment", "https://evil.example#@dravik.example", false},
      {"the name in the query", "https://evil.example?x=.dravik.example", false},
      {"two trailing dots", "https://www.dravik.example../", false},
      {"an empty label", "https://evil..dravik.example/", false},
      {"a port that is no number", "https://dravik.example:evil/", false},
      {"other characters in the host", "https://evil.example;.dravik.example/", false},
      {"scheme-relative", "//www.dravik.example/", false},
      {"a file page", "file:///tmp/x.html", false},
      {"an in-app link", "zerkit://sign", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(urlhost::IsOwnAddress(c.url, own), c.own) << c.name << ": " << c.url;
}

TEST(UrlHost, PlainHttpIsOwnOnlyOnALoopbackHostTheListNames) {
  struct Case {
    const char* url;
    std::vector<std::string> own;
    bool own_;
  } cases[] = {
      {"http://127.0.0.1:8080/api", {"127.0.0.1"}, true},
      {"http://localhost:8080/", {"localhost"}, true},
      {"http://[::1]:8080/", {"::1"}, true},
      {"http://127.0.0.1:8080/", {"dravik.example"}, false},
      {"http://www.dravik.example/", {"dravik.example"}, false},
      {"http://0x7f.0.0.1/", {"127.0.0.1"}, false},
      {"http://127.1/", {"127.1"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(urlhost::IsOwnAddress(c.url, c.own, true), c.own_) << c.url;
}

TEST(UrlHost, PartsOfAnAddress) {
  const auto a = urlhost::Parse("HTTPS://Api.Dravik.Example.:8443/path?q");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->scheme, "https");
  EXPECT_EQ(a->host, "api.dravik.example");
  EXPECT_EQ(a->port, 8443);
  EXPECT_EQ(urlhost::Parse("https://api.dravik.example")->port, -1);
  EXPECT_EQ(urlhost::Parse("http://[::1]:9/")->host, "::1");
  EXPECT_FALSE(urlhost::Parse("http://::1/"));
  for (const char* host : {"127.0.0.1", "127.255.0.9", "localhost", "LOCALHOST.", "::1"})
    EXPECT_TRUE(urlhost::IsLoopback(host)) << host;
  for (const char* host : {"128.0.0.1", "127.0.0", "127.0.0.256", "127.0.0.1.5", "0x7f.0.0.1", "localhost.evil", ""})
    EXPECT_FALSE(urlhost::IsLoopback(host)) << host;
}

}  // namespace
