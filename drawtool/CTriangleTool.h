// CTriangleTool: the base of the tools placed stroke by stroke (the triangle, parallels, forks,
// fences, rulers of three points, wave counts). It holds line items, each a pair of points with
// their own bar keys and prices; one press-drag-release places one item, and the manager keeps
// the tool pending until every item is placed (IsComplete). The triangle itself draws item 0 as
// its base A-B and item 1's second point as its apex C.
//
// A move picks the item under the mouse (GetRect) and a point drag changes that item's point.
// Threads and ownership as CBoxTool.
#pragma once

#include <vector>

#include "drawtool/CDrawTool.h"

struct CLineItem {
  int tag = 0;
  gfx::CRect points;  // left/top point 1, right/bottom point 2
  int placed = 0;
  int64_t key1 = 0, key2 = 0;
  double price1 = 0.0, price2 = 0.0;
};

class CTriangleTool : public CBoxTool {
 public:
  // The most items a tool may have; a file asking for more is refused.
  static constexpr int kMaxItems = 64;

  CTriangleTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CTriangleTool>(*this); }

  bool IsValid() const override { return true; }
  bool IsComplete() const override;
  void OnLButtonDown(int x, int y) override;
  void OnLButtonUp() override;
  void BeginDrag(int x, int y) override;
  void DragTo(unsigned flags, int x, int y) override;
  void EndDrag() override;
  void DrawSelection(gfx::CDC* dc) override;
  void DrawFigure(FigureContext& fc) override;
  int HitTest(int x, int y) override;
  bool SetPoints(int x, int y, int which, const gfx::CRect& start, int dx, int dy) override;
  gfx::CRect GetRect(int x, int y) override;
  void ScreenToData(int which) override;
  void DataToScreen(int which) override;
  bool SaveJson(Json::Value& obj) const override;
  bool LoadJson(const Json::Value& obj) override;

  virtual void DrawLineItem(int index, FigureContext& fc);
  virtual bool BeginItemDrag(int index, int x, int y);
  virtual bool ItemDragTo(int index, int x, int y);
  virtual bool EndItemDrag(int index);
  void ItemScreenToData(int index, int which);
  void ItemDataToScreen(int index, int which);

  const std::vector<CLineItem>& GetItems() const { return items_; }
  std::vector<CLineItem>& Items() { return items_; }
  int GetActiveItem() const { return active_; }

 protected:
  bool HasItem(int index) const { return index >= 0 && index < static_cast<int>(items_.size()); }
  // Item index's point 1 has been set (not still at (0, 0)).
  bool ItemStarted(int index) const {
    return HasItem(index) && (items_[index].points.left != 0 || items_[index].points.top != 0);
  }
  // The item one of whose points lies within 3 px of (x, y); -1 when none.
  int HandleItem(int x, int y) const;
  // Keeps the move's start rectangles and the active item; returns the active item's rectangle.
  gfx::CRect StartMove(int active);

  std::vector<CLineItem> items_;
  std::vector<gfx::CRect> startRects_;
  int active_ = -1;
};
