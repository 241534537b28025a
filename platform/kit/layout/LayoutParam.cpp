/*
 * Parses the text of layout attributes into the values that the layout algorithms work with.
 * Malformed text gives nullopt, so a caller can tell it from a valid value. Numbers are clamped to
 * kMaxLayoutValue in size, which keeps later coordinate arithmetic within bounds.
 */
#include "platform/kit/layout/LayoutParam.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/Attr.h"
#include "platform/kit/Text.h"

namespace kit {

std::optional<std::vector<PosItem>> ParsePos(std::string_view v) {
  std::vector<PosItem> items;
  std::string t = Trim(v);
  // Empty text is valid and yields an empty list, meaning no position, unlike the nullopt for an
  // error.
  if (t.empty()) return items;
  size_t start = 0;
  while (true) {
    size_t comma = t.find(',', start);
    std::string part = Trim(std::string_view(t).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    // Also refuses a trailing comma, as in "1,2,", which leaves an empty last part.
    if (part.empty()) return std::nullopt;
    PosItem item;
    size_t i = 0;
    // The prefix picks the kind and is cut off before the number is parsed: "-10" becomes End with
    // the value 10, ten in from the far edge.
    switch (part[0]) {
      case '-': item.kind = PosItem::End; i = 1; break;
      case '%': item.kind = PosItem::Percent; i = 1; break;
      case '|': item.kind = PosItem::Center; i = 1; break;
      case '[': item.kind = PosItem::PrevSibling; i = 1; break;
      case '@': item.kind = PosItem::Size; i = 1; break;
      default: break;
    }
    std::string_view num = std::string_view(part).substr(i);
    // "|-5" and "[-2" carry their own sign; "-" alone means the far edge itself.
    if (num.empty() && item.kind == PosItem::End) num = "0";
    auto d = ParseDouble(num);
    // Clamping would let a NaN through, so it has to be refused first.
    if (!d || std::isnan(*d)) return std::nullopt;
    item.value = static_cast<float>(std::clamp(*d, -double(kMaxLayoutValue), double(kMaxLayoutValue)));
    // A size needs a starting edge to be added to, so it can stand only in the third or fourth
    // place.
    if (item.kind == PosItem::Size && items.size() < 2) return std::nullopt;
    items.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (items.size() != 2 && items.size() != 4) return std::nullopt;
  return items;
}

std::optional<SizeSpec> ParseSizeSpec(std::string_view v) {
  std::string t = ToLowerAscii(Trim(v));
  // "-2" and "-1" are keywords and must be matched before the number check, which refuses
  // negatives.
  if (t == "full" || t == "-2" || t == "match_parent") return SizeSpec{SizeSpec::Full, 0};
  if (t == "wrap" || t == "-1" || t == "wrap_content") return SizeSpec{SizeSpec::Wrap, 0};
  // The length test keeps a bare "px" from shrinking to nothing. Both units are simply dropped, so
  // "120dp" and "120px" both give 120.
  if (t.size() > 2 && (t.ends_with("px") || t.ends_with("dp"))) t.resize(t.size() - 2);
  auto n = ParseInt(t);
  if (!n || *n < 0) return std::nullopt;
  return SizeSpec{SizeSpec::Fixed, std::min(*n, kMaxLayoutValue)};
}

namespace {
int Clamped(int v) { return std::clamp(v, -kMaxLayoutValue, kMaxLayoutValue); }
}  // namespace

std::optional<CRect> ParseLayoutMargin(std::string_view v) {
  auto m = ParseMargin(v);
  if (!m) return std::nullopt;
  return CRect(Clamped(m->left), Clamped(m->top), Clamped(m->right), Clamped(m->bottom));
}

std::optional<int> ParseLayoutInterval(std::string_view v) {
  auto i = ParseInt(v);
  if (!i) return std::nullopt;
  return Clamped(*i);
}

std::optional<float> ParseWeight(std::string_view v) {
  auto d = ParseDouble(v);
  // Written as a negated comparison so that NaN is refused along with negative weights.
  if (!d || !(*d >= 0)) return std::nullopt;
  return static_cast<float>(std::min(*d, double(kMaxLayoutValue)));
}

std::optional<LayoutKind> ParseLayoutKind(std::string_view v) {
  std::string t = ToLowerAscii(Trim(v));
  if (t.empty() || t == "soui" || t == "anchor" || t == "absolute") return LayoutKind::Anchor;
  if (t == "vbox" || t == "vertical") return LayoutKind::VBox;
  if (t == "hbox" || t == "horizontal") return LayoutKind::HBox;
  if (t == "flow") return LayoutKind::Flow;
  return std::nullopt;
}

std::optional<Gravity> ParseGravity(std::string_view v) {
  std::string t = ToLowerAscii(Trim(v));
  // Horizontal and vertical names share one value because gravity acts across the main axis,
  // whichever way that runs.
  if (t == "left" || t == "top" || t == "start") return Gravity::Start;
  if (t == "center" || t == "middle") return Gravity::Center;
  if (t == "right" || t == "bottom" || t == "end") return Gravity::End;
  return std::nullopt;
}

}  // namespace kit
