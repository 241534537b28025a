#pragma once
// The layout language of the kit: how an element's "pos", "size", "width", "height", "weight",
// "margin" and its container's "layout", "interval" and "gravity" attributes are read.
//
// "pos" holds 2 or 4 items "x1,y1[,x2,y2]". Each item is a number with an optional prefix:
//   none  offset from the parent's left/top     -   offset from the parent's right/bottom
//   %     percent of the parent's extent        |   offset from the parent's centre
//   [     offset from the previous sibling's right/bottom edge
//   @     (x2/y2 only) a size instead of an edge
// Widths and heights are a number, "full" (-2: fill the parent) or "wrap" (-1: fit the content).
// "optional" (a rank: "1", "2", ...) lets a vbox or hbox leave the element out whole (laid out
// empty) while its siblings need more than the room: rank 1 goes first, then rank 2, and so on,
// the last of a rank first; "0" keeps it.
// Numbers beyond kMaxLayoutValue either way are clamped to it when parsed (no window comes near),
// so the layout's sums stay well inside an int; "nan" is no number.

#include <optional>
#include <string_view>
#include <vector>

#include "platform/kit/Types.h"

namespace kit {

inline constexpr int kMaxLayoutValue = 1 << 20;

struct PosItem {
  enum Kind { Start, End, Percent, Center, PrevSibling, Size };
  Kind kind = Start;
  float value = 0;
};

struct SizeSpec {
  enum Kind { Unset, Fixed, Wrap, Full };
  Kind kind = Unset;
  int value = 0;
};

// Flow: left to right like an hbox, wrapping to a new row where the width ends.
enum class LayoutKind { Anchor, VBox, HBox, Flow };
enum class Gravity { Start, Center, End };

struct LayoutParam {
  std::vector<PosItem> pos;  // empty, 2 or 4 items
  SizeSpec width, height;
  float weight = 0;
  CRect margin;  // space kept around the element by linear layouts
  int optional = 0;  // the rank in which a row short of room leaves it out; 0 never
};

std::optional<std::vector<PosItem>> ParsePos(std::string_view v);
std::optional<SizeSpec> ParseSizeSpec(std::string_view v);
// "margin" and "padding" ("l,t,r,b", "h,v" or "all") and "interval", clamped like positions; a
// "weight" is a number not below zero.
std::optional<CRect> ParseLayoutMargin(std::string_view v);
std::optional<int> ParseLayoutInterval(std::string_view v);
std::optional<float> ParseWeight(std::string_view v);
std::optional<LayoutKind> ParseLayoutKind(std::string_view v);
std::optional<Gravity> ParseGravity(std::string_view v);

}  // namespace kit
