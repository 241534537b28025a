#pragma once
// For tests: finds the texts a window draws that a reader cannot read whole, and the controls a
// trader cannot reach whole. A text is measured with the same shaping that draws it, against the
// box it is drawn in: wider than the box (or, wrapped, taller, or with a word wider than its
// lines), shortened to an ellipsis, cut off by the edge of what holds it, or drawn so close to
// another text of its line that the two read as one ("Verkauf1.07500"). A control (a button, box,
// field or slider) is cut off, or left out of sight, by the edge of its window or of what holds
// it, where nothing scrolls it back.
//
// User-interface thread. A probe takes the kit's text observer (SetTextDrawObserver) while it
// looks, and gives it back empty.
#include <string>
#include <vector>

#include "platform/kit/Types.h"

namespace kit {

class SHostWnd;

struct TextMisfit {
  enum class Kind {
    kCut,          // wider than its box, or taller when wrapped: letters are cut off
    kShortened,    // wider than its box and drawn ending in "…"
    kHiddenByEdge, // whole in its box, but the element or window holding it cuts it off
    kRunsInto,     // closer to a text beside it than a word space
    kWordTooLong,  // wrapped, with a word wider than its lines: it cannot be shown whole on one
    kOutOfSight,   // a control that the edge of its window or holder hides, in part or whole
  };
  Kind kind = Kind::kCut;
  std::wstring text;       // kOutOfSight: the control's text, or its name when it shows none
  std::wstring neighbour;  // kRunsInto: the text beside it
  CRect box;               // where it was drawn, in its window's units
  int need = 0;            // the room it needs (kWordTooLong: its widest word); kRunsInto: the gap wanted
  int have = 0;            // the room it has (kOutOfSight: the width in sight); kRunsInto: the gap there is
  // One line for a failure message: the text, what is wrong, the numbers.
  std::string Describe() const;
};

class TextFitProbe {
 public:
  // Letters of two texts on one line closer than this (units) read as one word.
  static constexpr int kMinGap = 4;

  // Paints the window whole, with the kit windows it holds as child windows (panes) when
  // withPanes, and answers each text drawn that does not fit, once, and each control out of sight.
  std::vector<TextMisfit> Look(SHostWnd& host, bool withPanes = true);
};

}  // namespace kit
