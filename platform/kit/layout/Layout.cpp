/*
 * Places an element's children inside a rectangle and measures the space they would need.
 * LayoutChildrenIn picks the algorithm by the parent's layout kind: LayoutAnchor resolves
 * positions against the client edges and the previous sibling, LayoutLinear shares out a row or
 * column, and FlowRows breaks children into rows. MeasureChildren handles the same kinds without
 * moving anything, working from the children's fixed or desired sizes. Children that fail
 * TakesSpace are left out of both jobs and keep whatever rectangle they had.
 */
#include "platform/kit/layout/Layout.h"

#include <algorithm>
#include <vector>

#include "platform/kit/SWindow.h"

namespace kit {

namespace {

bool TakesSpace(SWindow* c) { return c->IsVisible() || c->KeepsSpaceWhenHidden(); }

// Parsed values are clamped, but a percent of a wide parent, deep nesting or many children can
// still add up: edges and sums are worked out in 64 bits and kept within this.
constexpr int64_t kMaxEdge = int64_t(1) << 28;
int Edge(int64_t v) { return static_cast<int>(std::clamp(v, -kMaxEdge, kMaxEdge)); }
int Edge(double v) { return static_cast<int>(std::clamp(v, -double(kMaxEdge), double(kMaxEdge))); }

// Turns one position item into a coordinate between the near edge lo and the far edge hi. With lo
// 0 and hi 200, End 10 gives 190, Percent 25 gives 50 and Center -5 gives 95. The fraction of the
// value counts only for Percent; the other kinds use the truncated v.
int Coord(const PosItem& it, int lo, int hi, int prevEdge) {
  const int64_t v = static_cast<int64_t>(it.value);
  switch (it.kind) {
    case PosItem::Start: return Edge(lo + v);
    case PosItem::End: return Edge(hi - v);
    case PosItem::Percent: return Edge(lo + (double(hi) - lo) * it.value / 100.0);
    case PosItem::Center: return Edge((int64_t(lo) + hi) / 2 + v);
    case PosItem::PrevSibling: return Edge(prevEdge + v);
    case PosItem::Size: return lo;  // not an edge; handled by the caller
  }
  return lo;
}

// Unset means the desired size here, so a caller that wants an unset side to fill must change it
// to Full first, as LayoutAnchor does for children without a position.
int SideSize(const SizeSpec& spec, int fill, int desired) {
  switch (spec.kind) {
    case SizeSpec::Fixed: return spec.value;
    case SizeSpec::Full: return fill;
    case SizeSpec::Wrap: return desired;
    case SizeSpec::Unset: return desired;
  }
  return desired;
}

void LayoutAnchor(SWindow* parent, const CRect& client) {
  // Starts as an empty rectangle at the top left corner, so a first child placed relative to its
  // previous sibling is measured from there.
  CRect prev(client.left, client.top, client.left, client.top);
  for (int i = 0; i < parent->GetChildrenCount(); ++i) {
    SWindow* c = parent->GetChild(i);
    if (!TakesSpace(c)) continue;
    const LayoutParam& lp = c->GetLayoutParam();
    CRect rc;
    // Four items fix all the edges, so width, height and margins are not consulted. A Size item is
    // added to the edge just computed, which is why left and top come first.
    if (lp.pos.size() == 4) {
      rc.left = Coord(lp.pos[0], client.left, client.right, prev.right);
      rc.top = Coord(lp.pos[1], client.top, client.bottom, prev.bottom);
      rc.right = lp.pos[2].kind == PosItem::Size ? Edge(rc.left + static_cast<int64_t>(lp.pos[2].value))
                                                  : Coord(lp.pos[2], client.left, client.right, prev.right);
      rc.bottom = lp.pos[3].kind == PosItem::Size ? Edge(rc.top + static_cast<int64_t>(lp.pos[3].value))
                                                   : Coord(lp.pos[3], client.top, client.bottom, prev.bottom);
    } else {
      if (lp.pos.size() == 2) {
        rc.left = Coord(lp.pos[0], client.left, client.right, prev.right);
        rc.top = Coord(lp.pos[1], client.top, client.bottom, prev.bottom);
      } else {
        rc.left = client.left + lp.margin.left;
        rc.top = client.top + lp.margin.top;
      }
      // With a position, an unset side wraps to its content; without one it is turned into Full
      // below. Measuring is skipped when neither side needs it.
      bool wrapW = lp.width.kind == SizeSpec::Wrap || (lp.width.kind == SizeSpec::Unset && !lp.pos.empty());
      bool wrapH = lp.height.kind == SizeSpec::Wrap || (lp.height.kind == SizeSpec::Unset && !lp.pos.empty());
      CSize desired;
      if (wrapW || wrapH) desired = c->GetDesiredSize(client.right - rc.left, client.bottom - rc.top);
      SizeSpec w = lp.width, h = lp.height;
      // An element without pos or size fills its parent: pages, panels and roots need no attributes.
      if (lp.pos.empty() && w.kind == SizeSpec::Unset) w.kind = SizeSpec::Full;
      if (lp.pos.empty() && h.kind == SizeSpec::Unset) h.kind = SizeSpec::Full;
      // Margins count only for children without a position. The left and top margins are already
      // in rc, so just the right and bottom ones are taken off.
      int fillW = Edge(int64_t(client.right) - rc.left - (lp.pos.empty() ? lp.margin.right : 0));
      int fillH = Edge(int64_t(client.bottom) - rc.top - (lp.pos.empty() ? lp.margin.bottom : 0));
      rc.right = Edge(int64_t(rc.left) + SideSize(w, fillW, desired.cx));
      rc.bottom = Edge(int64_t(rc.top) + SideSize(h, fillH, desired.cy));
    }
    // Edges that cross collapse to an empty rectangle at the left or top edge, so no child gets a
    // negative size.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    c->Move(rc);
    prev = rc;
  }
}

// Lays children along a main axis in passes: measure the unweighted ones, drop optional ones if
// room is short, share the rest by weight, then place everything with a running cursor. The order
// matters, because the shares depend on which children were dropped.
void LayoutLinear(SWindow* parent, const CRect& client, bool vertical, int interval, Gravity gravity) {
  std::vector<SWindow*> items;
  for (int i = 0; i < parent->GetChildrenCount(); ++i)
    if (TakesSpace(parent->GetChild(i))) items.push_back(parent->GetChild(i));
  if (items.empty()) return;
  const int mainAvail = vertical ? client.Height() : client.Width();
  const int crossAvail = vertical ? client.Width() : client.Height();
  std::vector<int> mainSize(items.size(), 0);
  std::vector<CSize> desired(items.size());
  std::vector<int64_t> taken(items.size(), 0);  // size, margins and the interval after
  // A child that is Full along the main axis and has no weight of its own shares the remaining
  // room as if its weight were 1.
  auto weightOf = [vertical](const LayoutParam& lp) {
    const SizeSpec& spec = vertical ? lp.height : lp.width;
    return lp.weight <= 0 && spec.kind == SizeSpec::Full ? 1.0f : lp.weight;
  };
  // Each item adds an interval after itself, one more than there are gaps, so the sum starts one
  // interval short: three items of 50 with an interval of 10 give -10 + 3 * 60 = 170.
  int64_t used = -int64_t(interval);
  for (size_t i = 0; i < items.size(); ++i) {
    const LayoutParam& lp = items[i]->GetLayoutParam();
    const SizeSpec& spec = vertical ? lp.height : lp.width;
    taken[i] = interval + (vertical ? lp.margin.top + lp.margin.bottom : lp.margin.left + lp.margin.right);
    // Weighted children add only their margins and interval for now; their size comes from what
    // remains.
    if (weightOf(lp) <= 0) {
      if (spec.kind == SizeSpec::Fixed) {
        mainSize[i] = spec.value;
      } else {
        desired[i] = items[i]->GetDesiredSize(vertical ? crossAvail : -1, vertical ? -1 : crossAvail);
        mainSize[i] = vertical ? desired[i].cy : desired[i].cx;
      }
      taken[i] += mainSize[i];
    }
    used += taken[i];
  }
  // Short of room, optional children go whole, rank by rank and the last of a rank first, until
  // the rest fits: the row never runs past its edge, taking its last controls with it, while
  // something can give way.
  std::vector<bool> left(items.size(), false);
  int ranks = 0;
  for (SWindow* item : items) ranks = std::max(ranks, item->GetLayoutParam().optional);
  // Rank 0 children are never dropped, and rank 1 goes first. With 200 available, 260 used and two
  // rank 1 children taking 40 each, both go: 220 is still too much, 180 fits.
  for (int rank = 1; rank <= ranks && used > mainAvail; ++rank)
    for (size_t i = items.size(); i-- > 0 && used > mainAvail;)
      if (items[i]->GetLayoutParam().optional == rank) {
        left[i] = true;
        used -= taken[i];
      }
  float totalWeight = 0;
  for (size_t i = 0; i < items.size(); ++i)
    if (!left[i]) totalWeight += std::max(0.0f, weightOf(items[i]->GetLayoutParam()));
  // Zero when the fixed part alone overflows, in which case weighted children get no size.
  const int remain = Edge(std::max<int64_t>(0, mainAvail - used));
  int given = 0;
  float seen = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const float w = weightOf(items[i]->GetLayoutParam());
    if (w <= 0 || left[i]) continue;
    seen += w;
    // Cumulative rounding: the last weighted item takes what rounding left over.
    int upto = static_cast<int>(remain * (double(seen) / totalWeight) + 0.5);
    // Sharing 100 among three equal weights gives running totals of 33, 67 and 100, so sizes of
    // 33, 34 and 33 with no pixel lost.
    mainSize[i] = upto - given;
    given = upto;
  }
  int64_t cursor = vertical ? client.top : client.left;
  for (size_t i = 0; i < items.size(); ++i) {
    SWindow* c = items[i];
    const LayoutParam& lp = c->GetLayoutParam();
    if (left[i]) {
      // Empty where it would have begun: nothing of it paints or takes a click, and a window
      // anchored to it still opens there.
      const int at = Edge(cursor);
      c->Move(vertical ? CRect(client.left, at, client.right, at) : CRect(at, client.top, at, client.bottom));
      continue;
    }
    const SizeSpec& cross = vertical ? lp.width : lp.height;
    int crossMarginA = vertical ? lp.margin.left : lp.margin.top;
    int crossMarginB = vertical ? lp.margin.right : lp.margin.bottom;
    // In a column, the first pass measured only children with neither a fixed height nor a weight;
    // for the others desired is still zero, so the wrap case measures them now.
    int crossSize;
    if (cross.kind == SizeSpec::Fixed) {
      crossSize = cross.value;
    } else if (cross.kind == SizeSpec::Wrap) {
      // In a row the child's width is known by now: its wrapped text is as tall as at that width.
      if (!vertical) desired[i] = c->GetDesiredSize(mainSize[i], crossAvail);
      else if (desired[i] == CSize()) desired[i] = c->GetDesiredSize(crossAvail, -1);
      crossSize = vertical ? desired[i].cx : desired[i].cy;
    } else {
      // Stretches between the margins, which leaves nothing free below and so makes gravity
      // irrelevant for this child.
      crossSize = crossAvail - crossMarginA - crossMarginB;
    }
    int crossStart = vertical ? client.left : client.top;
    // For a child of 40 in 100 without margins, 60 is free: Center offsets it by 30 and End by 60.
    // A child larger than the room makes this negative, and Center then lets it stick out on both
    // sides.
    const int64_t free = int64_t(crossAvail) - crossSize - crossMarginA - crossMarginB;
    const int64_t offset = crossMarginA + (gravity == Gravity::Center ? free / 2 : gravity == Gravity::End ? free : 0);
    cursor += vertical ? lp.margin.top : lp.margin.left;
    const int a = Edge(cursor), b = Edge(cursor + mainSize[i]);
    const int c0 = Edge(crossStart + offset), c1 = Edge(crossStart + offset + crossSize);
    c->Move(vertical ? CRect(c0, a, c1, b) : CRect(a, c0, b, c1));
    cursor += mainSize[i] + (vertical ? lp.margin.bottom : lp.margin.right) + interval;
  }
}

// Children at their desired sizes, in rows as wide as `width` (one row when negative); calls
// place(child, rect) for each and answers the extent used.
template <typename Place>
CSize FlowRows(SWindow* parent, CPoint origin, int width, Place place) {
  const int interval = parent->GetInterval();
  int64_t x = 0, y = 0, rowHeight = 0, widest = 0;
  for (int i = 0; i < parent->GetChildrenCount(); ++i) {
    SWindow* c = parent->GetChild(i);
    if (!TakesSpace(c)) continue;
    const LayoutParam& lp = c->GetLayoutParam();
    CSize d = c->GetDesiredSize(-1, -1);
    if (lp.width.kind == SizeSpec::Fixed) d.cx = lp.width.value;
    if (lp.height.kind == SizeSpec::Fixed) d.cy = lp.height.value;
    // The test on x keeps a child wider than the whole row from wrapping when it is already first.
    // With a width of 100, children of 40 and an interval of 10, two fit at 0 and 50, and the
    // third would reach 140, so it starts a new row.
    if (x > 0 && width >= 0 && x + d.cx > width) {
      x = 0;
      y += rowHeight + interval;
      rowHeight = 0;
    }
    place(c, CRect(Edge(origin.x + x), Edge(origin.y + y), Edge(origin.x + x + d.cx), Edge(origin.y + y + d.cy)));
    // Taken before x moves past the interval, so the extent has no trailing gap.
    widest = std::max<int64_t>(widest, x + d.cx);
    x += d.cx + interval;
    rowHeight = std::max<int64_t>(rowHeight, d.cy);
  }
  return CSize(Edge(widest), Edge(y + rowHeight));
}

}  // namespace

void LayoutChildren(SWindow* parent) { LayoutChildrenIn(parent, parent->GetClientRect()); }

void LayoutChildrenIn(SWindow* parent, const CRect& client) {
  switch (parent->GetLayoutKind()) {
    case LayoutKind::Anchor: LayoutAnchor(parent, client); break;
    case LayoutKind::VBox: LayoutLinear(parent, client, true, parent->GetInterval(), parent->GetGravity()); break;
    case LayoutKind::HBox: LayoutLinear(parent, client, false, parent->GetInterval(), parent->GetGravity()); break;
    case LayoutKind::Flow:
      FlowRows(parent, client.TopLeft(), client.Width(), [](SWindow* c, const CRect& rc) { c->Move(rc); });
      break;
  }
}

CSize MeasureChildren(SWindow* parent, int maxWidth, int maxHeight) {
  int64_t totalX = 0, totalY = 0;
  const LayoutKind kind = parent->GetLayoutKind();
  // Runs the same routine as the real layout with a callback that does nothing, so at equal widths
  // the measured extent matches the placement.
  if (kind == LayoutKind::Flow) return FlowRows(parent, CPoint(), maxWidth, [](SWindow*, const CRect&) {});
  int interval = parent->GetInterval();
  // In a row of a known width, a weighted child gets what its siblings leave (a wrapped text
  // beside a button is as tall as its lines at the width it will have).
  std::vector<int> shareOf(static_cast<size_t>(parent->GetChildrenCount()), maxWidth);
  if (kind == LayoutKind::HBox && maxWidth >= 0) {
    int64_t used = 0;
    float totalWeight = 0;
    int shown = 0;
    for (int i = 0; i < parent->GetChildrenCount(); ++i) {
      SWindow* c = parent->GetChild(i);
      if (!TakesSpace(c)) continue;
      const LayoutParam& lp = c->GetLayoutParam();
      used += lp.margin.left + lp.margin.right + (shown++ ? interval : 0);
      if (lp.weight > 0) totalWeight += lp.weight;
      else used += lp.width.kind == SizeSpec::Fixed ? lp.width.value : c->GetDesiredSize(maxWidth, maxHeight).cx;
    }
    // In 300 px with a fixed button of 80 and an interval of 10, used is 90 and a single weighted
    // child is measured at 210.
    const int64_t remain = std::max<int64_t>(0, maxWidth - used);
    for (int i = 0; i < parent->GetChildrenCount(); ++i) {
      const float w = parent->GetChild(i)->GetLayoutParam().weight;
      if (w > 0 && totalWeight > 0) shareOf[static_cast<size_t>(i)] = Edge(remain * double(w) / totalWeight);
    }
  }
  int count = 0;
  CPoint prevEnd;
  for (int i = 0; i < parent->GetChildrenCount(); ++i) {
    SWindow* c = parent->GetChild(i);
    if (!TakesSpace(c)) continue;
    const LayoutParam& lp = c->GetLayoutParam();
    CSize d;
    if (lp.width.kind == SizeSpec::Fixed && lp.height.kind == SizeSpec::Fixed) d = CSize(lp.width.value, lp.height.value);
    else d = c->GetDesiredSize(shareOf[static_cast<size_t>(i)], maxHeight);
    if (kind == LayoutKind::Anchor) {
      // Start and PrevSibling positions can be resolved here. The other kinds depend on the
      // parent's size, which is what is being worked out, so they count as 0.
      int x = 0, y = 0;
      if (lp.pos.size() >= 2) {
        x = lp.pos[0].kind == PosItem::Start ? static_cast<int>(lp.pos[0].value)
            : lp.pos[0].kind == PosItem::PrevSibling ? Edge(prevEnd.x + static_cast<int64_t>(lp.pos[0].value)) : 0;
        y = lp.pos[1].kind == PosItem::Start ? static_cast<int>(lp.pos[1].value)
            : lp.pos[1].kind == PosItem::PrevSibling ? Edge(prevEnd.y + static_cast<int64_t>(lp.pos[1].value)) : 0;
      }
      // Two Start edges give the size as their difference: from 10 to 110 is 100 wide. Other kinds
      // of far edge leave the desired size in place.
      if (lp.pos.size() == 4) {
        if (lp.pos[2].kind == PosItem::Size) d.cx = static_cast<int>(lp.pos[2].value);
        else if (lp.pos[2].kind == PosItem::Start) d.cx = static_cast<int>(lp.pos[2].value) - x;
        if (lp.pos[3].kind == PosItem::Size) d.cy = static_cast<int>(lp.pos[3].value);
        else if (lp.pos[3].kind == PosItem::Start) d.cy = static_cast<int>(lp.pos[3].value) - y;
      }
      prevEnd = CPoint(Edge(int64_t(x) + d.cx), Edge(int64_t(y) + d.cy));
      totalX = std::max<int64_t>(totalX, int64_t(x) + d.cx + lp.margin.right);
      totalY = std::max<int64_t>(totalY, int64_t(y) + d.cy + lp.margin.bottom);
    } else if (kind == LayoutKind::VBox) {
      // The interval goes before each counted child except the first; count skips children that
      // take no space, so they add no gap.
      totalY += int64_t(d.cy) + lp.margin.top + lp.margin.bottom + (count ? interval : 0);
      totalX = std::max<int64_t>(totalX, int64_t(d.cx) + lp.margin.left + lp.margin.right);
    } else {
      totalX += int64_t(d.cx) + lp.margin.left + lp.margin.right + (count ? interval : 0);
      totalY = std::max<int64_t>(totalY, int64_t(d.cy) + lp.margin.top + lp.margin.bottom);
    }
    ++count;
  }
  return CSize(Edge(totalX), Edge(totalY));
}

}  // namespace kit
