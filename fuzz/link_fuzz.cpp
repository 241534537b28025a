// In-app links through the parser, and percent-encoding both ways: decoding what was encoded
// gives the text back, and a value encoded into a link comes out of the parser unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/LinkParser.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  UrlParser parser(text.c_str());  // the link ends at its first zero, as a C text does
  for (const auto& [key, value] : parser.Params()) {
    if (!parser.HasParam(key) || parser.GetParam(key) != value) fuzz::Broken("a parsed parameter reads back different", key);
  }
  // The path rebuilt from the segments parses to the same segments, unless a segment holds a
  // "?": a "/" inside a parameter value ends the value and starts a segment, "?" and all.
  const std::string path = parser.GetPath();
  UrlParser again(path.c_str());
  bool questionInSegment = false;
  for (const std::string& s : parser.Segments()) questionInSegment |= s.find('?') != std::string::npos;
  if (!questionInSegment && again.Segments() != parser.Segments())
    fuzz::Broken("the path does not parse to its own segments", path);

  const std::string encoded = UrlEncode(text);
  if (UrlDecode(encoded) != text) fuzz::Broken("decoding what was encoded changes the text", text);
  if (encoded.find_first_of("&=?/ \0", 0, 6) != std::string::npos) fuzz::Broken("an encoded text keeps a link separator", encoded);
  UrlDecode(text);

  UrlParser link(("showDialog/page?name=" + encoded + "&v=" + encoded).c_str());
  if (link.GetPath() != "/showDialog/page" || UrlDecode(link.GetParam("name")) != text ||
      link.GetParam("v") != encoded)
    fuzz::Broken("an encoded value does not survive the link", encoded);
  return 0;
}
