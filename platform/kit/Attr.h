#pragma once
// Attribute value rules shared by every element: a bool is false only for "0" and "false", an
// integer is decimal or 0x-hexadecimal, colours are "#RRGGBB[AA]", "rgb(r,g,b)", "rgba(r,g,b,a)" or
// a named colour "@color/name". Parsers return false on a malformed value so that SetAttribute can
// answer E_INVALIDARG instead of storing garbage.

#include <optional>
#include <string>
#include <string_view>

#include "platform/kit/Types.h"

namespace kit {

bool ParseBool(std::string_view v);
std::optional<int> ParseInt(std::string_view v);
std::optional<double> ParseDouble(std::string_view v);
std::optional<COLORREF> ParseColor(std::string_view v);
// "l,t,r,b", "h,v" or "all" for margins and paddings.
std::optional<CRect> ParseMargin(std::string_view v);
// "w,h".
std::optional<CSize> ParseSize(std::string_view v);

// A font description as the layouts write it: "size:18,weight:700,strike:1,face:Tahoma".
struct FontDesc {
  std::string face;
  int size = 12;
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool operator==(const FontDesc&) const = default;
};
// Fields not named keep the values of base.
std::optional<FontDesc> ParseFont(std::string_view v, const FontDesc& base);

}  // namespace kit
