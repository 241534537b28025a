/*
 * Checks how a link is split into path segments and parameters, and how text is percent-encoded
 * and decoded. UrlParser leaves values as they stand in the link, so a caller that wants "a b"
 * from "a%20b" has to call UrlDecode itself.
 */
#include "base/LinkParser.h"

#include <gtest/gtest.h>

namespace {

using Params = std::unordered_map<std::string, std::string>;
using Segments = std::vector<std::string>;

TEST(UrlParser, SegmentsAndParameters) {
  struct Case { const char* link; Segments segments; Params params; std::string path; };
  const Case cases[] = {
      {"showDialog?name=CZ&x=1", {"showDialog"}, {{"name", "CZ"}, {"x", "1"}}, "/showDialog"},
      {"a/b/c", {"a", "b", "c"}, {}, "/a/b/c"},
      {"a=1", {}, {{"a", "1"}}, ""},
      {"cmd?k&v=2", {"cmd"}, {{"k", ""}, {"v", "2"}}, "/cmd"},
      {"cmd?v=2&k", {"cmd"}, {{"k", ""}, {"v", "2"}}, "/cmd"},
      // A "/" always ends a segment, even inside a value.
      {"cmd?u=http://h/p", {"cmd", "http:", "h", "p"}, {{"u", ""}}, "/cmd/http:/h/p"},
      {"cmd?q=a?b=c", {"cmd"}, {{"q", "a?b=c"}}, "/cmd"},
      {"app://open?x=1", {"app:", "open"}, {{"x", "1"}}, "/app:/open"},
      {"cmd?x=1&x=2", {"cmd"}, {{"x", "2"}}, "/cmd"},
      {"cmd?x=a%20b", {"cmd"}, {{"x", "a%20b"}}, "/cmd"},
      // A trailing "&" keeps the value of the last pair.
      {"cmd?x=1&", {"cmd"}, {{"x", "1"}}, "/cmd"},
      {"", {}, {}, ""},
  };
  for (const auto& c : cases) {
    UrlParser parser(c.link);
    EXPECT_EQ(parser.Segments(), c.segments) << c.link;
    EXPECT_EQ(parser.Params(), c.params) << c.link;
    EXPECT_EQ(parser.GetPath(), c.path) << c.link;
  }
}

TEST(UrlParser, ReparseEmptiesAndNullIsEmpty) {
  UrlParser parser("a/b?x=1");
  // Null counts as an empty link: Parse succeeds and drops the segments and parameters of the link
  // before it.
  EXPECT_TRUE(parser.Parse(nullptr));
  EXPECT_TRUE(parser.Segments().empty());
  EXPECT_TRUE(parser.Params().empty());
  parser.Parse("showDialog?name=CZ");
  EXPECT_EQ(parser.GetParam("name"), "CZ");
  EXPECT_EQ(parser.GetParam("missing"), "");
  EXPECT_TRUE(parser.HasParam("name"));
}

TEST(UrlParser, DumpListsEverything) {
  UrlParser parser("a/b?k=v");
  // Dump prints to standard output, so the capture must start before the call.
  testing::internal::CaptureStdout();
  parser.Dump();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "\nTotal 2 folders, see below (if any)\n - a\n - b\nKey:[k] Value: [v]\n\n");
}

TEST(UrlEncoding, RoundTripAndMalformedPercent) {
  EXPECT_EQ(UrlEncode("a b,"), "a+b%2C");
  EXPECT_EQ(UrlDecode("+%2C"), " ,");
  EXPECT_EQ(UrlEncode("-_.~Az09"), "-_.~Az09");
  EXPECT_EQ(UrlEncode("\xE4\xB8\xAD&="), "%E4%B8%AD%26%3D");
  // A "%" without two hex digits after it is kept as it stands; "+" decodes to a blank.
  const std::pair<std::string, std::string> decode[] = {
      {"%e4%B8%ad", "\xE4\xB8\xAD"}, {"100%", "100%"}, {"%4", "%4"}, {"%zz1", "%zz1"}, {"a+b", "a b"}};
  for (const auto& [in, out] : decode) EXPECT_EQ(UrlDecode(in), out) << in;
  // Covers the zero byte and bytes above 127, which a signed char or a C string would mishandle.
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(UrlDecode(UrlEncode(all)), all);
}

}  // namespace
