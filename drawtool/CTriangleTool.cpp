/*
 * Builds a triangle from two line items, each holding two screen points and the bar key and price
 * behind them. Item 0 is one side; the second point of item 1 is the third corner. Placement takes
 * two rounds of press, drag and release, and each round fills the first item not yet placed. After
 * each change the points go to bar keys and prices and back, which snaps them to the bars. For a
 * later move GetRect must run before SetPoints, since it picks active_ and records startRects_.
 */
#include "drawtool/CTriangleTool.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "drawtool/DrawToolPainter.h"

CTriangleTool::CTriangleTool() {
  typeName_ = "triangle";
  displayName_ = "三角形";
  multiStep_ = 1;
  items_.resize(2);
  items_[1].tag = 1;
}

bool CTriangleTool::IsComplete() const {
  for (const CLineItem& item : items_)
    if (!item.placed) return false;
  return true;
}

void CTriangleTool::OnLButtonDown(int x, int y) {
  // Tracking is attached on the first round only. On the second press item 0 is already placed and
  // the tracking from the first round is still on.
  if (!items_.empty() && !items_[0].placed && !AttachTracking()) return;
  BeginDrag(x, y);
}

void CTriangleTool::OnLButtonUp() {
  if (!tracking_) return;
  EndDrag();
  // Tracking ends only when the last item is placed, so the tool keeps it between the two rounds.
  if (!items_.empty() && items_.back().placed) DetachTracking();
}

void CTriangleTool::BeginDrag(int x, int y) {
  if (!tracking_) return;
  // Placed items refuse the call, so the first round reaches item 0 and the second falls through
  // to item 1. DragTo and EndDrag choose their item the same way.
  for (int i = 0; i < static_cast<int>(items_.size()); ++i)
    if (BeginItemDrag(i, x, y)) return;
}

void CTriangleTool::DragTo(unsigned, int x, int y) {
  for (int i = 0; i < static_cast<int>(items_.size()); ++i)
    if (ItemDragTo(i, x, y)) return;
}

void CTriangleTool::EndDrag() {
  for (int i = 0; i < static_cast<int>(items_.size()); ++i)
    if (EndItemDrag(i)) return;
}

bool CTriangleTool::BeginItemDrag(int index, int x, int y) {
  if (!HasItem(index) || items_[index].placed) return false;
  items_[index].points.SetRect(x, y, x, y);
  // Only the first point is converted here. The second gets its key and price in ItemDragTo or
  // EndItemDrag, so a release without a move still fills it in.
  ItemScreenToData(index, 1);
  ItemDataToScreen(index, 1);
  return true;
}

bool CTriangleTool::ItemDragTo(int index, int x, int y) {
  if (!HasItem(index) || items_[index].placed) return false;
  items_[index].points.right = x;
  items_[index].points.bottom = y;
  ItemScreenToData(index, 2);
  ItemDataToScreen(index, 2);
  return true;
}

bool CTriangleTool::EndItemDrag(int index) {
  if (!HasItem(index) || items_[index].placed) return false;
  measureRect_.SetRectEmpty();
  ItemScreenToData(index, 2);
  ItemDataToScreen(index, 2);
  items_[index].placed = 1;
  return true;
}

void CTriangleTool::ItemScreenToData(int index, int which) {
  if (!HasItem(index) || !panel_) return;
  CLineItem& item = items_[index];
  // which is 1 for the first point, 2 for the second and 0 for both, here and in ItemDataToScreen.
  if (which == 0 || which == 1) {
    item.key1 = panel_->XToBarKey(item.points.left);
    item.price1 = panel_->YToPrice(item.points.top);
  }
  if (which == 0 || which == 2) {
    item.key2 = panel_->XToBarKey(item.points.right);
    item.price2 = panel_->YToPrice(item.points.bottom);
  }
}

void CTriangleTool::ItemDataToScreen(int index, int which) {
  if (!HasItem(index) || !panel_) return;
  CLineItem& item = items_[index];
  if (which == 0 || which == 1) {
    item.points.left = ClampPixel(panel_->BarKeyToX(item.key1));
    item.points.top = ClampPixel(panel_->PriceToY(item.price1));
  }
  if (which == 0 || which == 2) {
    item.points.right = ClampPixel(panel_->BarKeyToX(item.key2));
    item.points.bottom = ClampPixel(panel_->PriceToY(item.price2));
  }
}

void CTriangleTool::ScreenToData(int which) {
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) ItemScreenToData(i, which);
}

void CTriangleTool::DataToScreen(int which) {
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) ItemDataToScreen(i, which);
}

void CTriangleTool::DrawFigure(FigureContext& fc) {
  // GetRect reads segments_ by position: points 0 and 1 are item 0's side, and the sides to the
  // third corner follow from point 2. The drawing order below must keep to that.
  ClearSegments();
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) DrawLineItem(i, fc);
}

void CTriangleTool::DrawLineItem(int index, FigureContext& fc) {
  if (!HasItem(index)) return;
  const gfx::CRect& a = items_[0].points;
  if (index == 0) {
    DrawSegment(fc, a.left, a.top, a.right, a.bottom);
  } else if (index == 1) {
    const gfx::CRect& c = items_[1].points;
    if (c.right > 0 && c.bottom > 0) {
      // With item 0 from (10,20) to (50,20) and the third corner at (30,60), the sides run from
      // (10,20) and from (50,20) to (30,60).
      DrawSegment(fc, a.left, a.top, c.right, c.bottom);
      DrawSegment(fc, a.right, a.bottom, c.right, c.bottom);
    }
  }
}

void CTriangleTool::DrawSelection(gfx::CDC* dc) {
  if (!dc || !panel_) return;
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    const gfx::CRect& p = items_[i].points;
    if (i == 0) {
      DrawHandle(dc, p.left, p.top, size_ + 1);
      // While both ends still coincide one handle is enough.
      if (p.left != p.right || p.top != p.bottom) DrawHandle(dc, p.right, p.bottom, size_ + 1);
    } else {
      DrawHandle(dc, p.right, p.bottom, size_ + 1);
    }
  }
}

int CTriangleTool::HitTest(int x, int y) {
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    const gfx::CRect& p = items_[i].points;
    // Corners are tested before the outline, so a press near a corner grabs the point and not the
    // whole figure. The first point of item 1 is no corner and is left out.
    if (i != 1 && InHandle(p.left, p.top, x, y, 1)) return 1;
    if ((i == 1 || p.left != p.right || p.top != p.bottom) && InHandle(p.right, p.bottom, x, y, 1)) return 2;
  }
  return HitTestOutline(x, y) ? 3 : 0;
}

gfx::CRect CTriangleTool::StartMove(int active) {
  // An active of -1 gives an empty rectangle, and SetPoints then moves nothing.
  active_ = active;
  startRects_.clear();
  for (const CLineItem& item : items_) startRects_.push_back(item.points);
  return HasItem(active_) ? items_[active_].points : gfx::CRect();
}

int CTriangleTool::HandleItem(int x, int y) const {
  // The item whose point the press grabbed; its line, cut at the chart's sides, may pass a
  // pixel or two beside the point.
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    const gfx::CRect& p = items_[i].points;
    // Within 3 pixels each way counts: a point at (100,50) is found from (103,47) but not from
    // (104,50).
    for (gfx::CPoint q : {p.BottomRight(), p.TopLeft()})
      if (std::abs(x - q.x) <= 3 && std::abs(y - q.y) <= 3) return i;
  }
  return -1;
}

gfx::CRect CTriangleTool::GetRect(int x, int y) {
  // A grabbed corner decides first, then item 0's side, then the two sides that belong to item 1.
  int active = HandleItem(x, y);
  if (active >= 0) return StartMove(active);
  const std::vector<gfx::CPoint>& s = segments_;
  if (s.size() >= 2 && HasItem(0)) {
    const double toEnd = std::hypot(double(x - s[1].x), double(y - s[1].y));
    if (IsNearSegment(s[0].x, s[0].y, s[1].x, s[1].y, x, y) || toEnd <= 3) active = 0;
  }
  if (active < 0 && HasItem(1)) {
    for (size_t i = 2; i + 1 < s.size(); i += 2)
      if (IsNearSegment(s[i].x, s[i].y, s[i + 1].x, s[i + 1].y, x, y)) {
        active = 1;
        break;
      }
  }
  return StartMove(active);
}

bool CTriangleTool::SetPoints(int x, int y, int which, const gfx::CRect&, int dx, int dy) {
  if (!HasItem(active_)) return true;
  if (which == 1) {
    items_[active_].points.left = x;
    items_[active_].points.top = y;
  } else if (which == 2) {
    items_[active_].points.right = x;
    items_[active_].points.bottom = y;
  } else {
    // Shifts from the rectangles saved at the press, not from the current points, so repeated
    // calls do not add up: offsets of 10 and then 25 end at 25, not 35. All items move together,
    // which is why the single rectangle passed in is not used.
    for (size_t i = 0; i < items_.size() && i < startRects_.size(); ++i) {
      const gfx::CRect& r = startRects_[i];
      items_[i].points.SetRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
    }
  }
  return true;
}

bool CTriangleTool::SaveJson(Json::Value& obj) const {
  if (!CBoxTool::SaveJson(obj)) return false;
  obj["lt2"] = multiStep_;
  obj["lc"] = static_cast<int>(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) {
    const std::string n = std::to_string(i);
    // Only bar keys and prices are stored, not pixels. Item 1 becomes l1 and r1 for the keys, t1
    // and b1 for the prices.
    obj["l" + n] = Json::Int64(items_[i].key1);
    obj["r" + n] = Json::Int64(items_[i].key2);
    obj["t" + n] = items_[i].price1;
    obj["b" + n] = items_[i].price2;
  }
  return true;
}

bool CTriangleTool::LoadJson(const Json::Value& obj) {
  if (!CBoxTool::LoadJson(obj)) return false;
  const Json::Value& lc = obj["lc"];
  // An item count from a file is trusted only inside what a tool can have.
  if (!lc.isNull() && (!lc.isIntegral() || !lc.isInt() || lc.asInt() < 0 || lc.asInt() > kMaxItems)) return false;
  const Json::Value& lt2 = obj["lt2"];
  multiStep_ = lt2.isInt() ? lt2.asInt() : 0;
  // Without an "lc" entry the tool ends up with no items, since assign replaces the two from the
  // constructor.
  const int count = lc.isNull() ? 0 : lc.asInt();
  items_.assign(static_cast<size_t>(count), CLineItem());
  // Gives null for a value that is missing, not a number or not finite, and the field then keeps
  // its default. The bar keys must also fit a 64-bit integer, so 5.5 is passed over.
  auto number = [&obj](const std::string& name) -> const Json::Value* {
    const Json::Value* v = obj.find(name.data(), name.data() + name.size());
    return v && v->isNumeric() && std::isfinite(v->asDouble()) ? v : nullptr;
  };
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    CLineItem& item = items_[static_cast<size_t>(i)];
    if (const Json::Value* v = number("l" + n); v && v->isInt64()) item.key1 = v->asInt64();
    if (const Json::Value* v = number("r" + n); v && v->isInt64()) item.key2 = v->asInt64();
    if (const Json::Value* v = number("t" + n)) item.price1 = v->asDouble();
    if (const Json::Value* v = number("b" + n)) item.price2 = v->asDouble();
  }
  return true;
}
