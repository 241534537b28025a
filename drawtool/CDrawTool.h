// The drawing tools' model: CDrawTool, the root every tool derives from (identity, line style,
// lock and editing flags, and the placement protocol), and CBoxTool, the two-point base of
// every concrete tool (points as bar keys and prices, their pixels derived at each paint, the
// figure, hit test, the move and point-drag steps and the tool's JSON object).
//
// A tool is placed with a press, a drag and a release: OnLButtonDown starts it (and keeps the
// mouse inside the plot), OnMouseMove moves its second point, OnLButtonUp ends it; the manager
// then keeps it when IsValid. The same Begin/Drag/EndDrag steps move points of a placed tool.
// Points snap to the middle of their bars: each step converts pixels to data and back.
//
// Painting: Draw lays out the figure (DrawFigure) on an IFigureSink; the lines it records are
// what HitTestOutline tests until the next paint. Labels are drawn only in a normal paint.
//
// Threads: user-interface thread. A tool is owned by its chart's manager; the panel it is given
// is the chart's and must outlive it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "drawtool/FigureSink.h"
#include "drawtool/IDrawToolsPanel.h"
#include "platform/gfx/Canvas.h"

class CDrawTool {
 public:
  CDrawTool() = default;
  virtual ~CDrawTool() = default;

  virtual std::unique_ptr<CDrawTool> Clone() const = 0;
  const std::string& GetTypeName() const { return typeName_; }
  // UTF-8.
  const std::string& GetDisplayName() const { return displayName_; }
  virtual bool IsValid() const { return true; }
  virtual bool IsComplete() const { return true; }
  int IsMultiStep() const { return multiStep_; }

  virtual void OnLButtonDown(int x, int y);
  virtual void OnMouseMove(unsigned flags, int x, int y);
  virtual void OnLButtonUp();
  virtual void ResetPenColor() {}
  // flag: the tool is tracked (placed or dragged by its second point).
  virtual void Draw(gfx::CDC*, bool /*highlight*/, int /*flag*/) {}
  virtual void DrawSelection(gfx::CDC*) {}
  virtual void DrawNormal(gfx::CDC* dc, bool highlight) { Draw(dc, highlight, 0); }
  // The figure in the inverting pen (R2_NOT): it shows on any background; flag as for Draw.
  virtual void DrawXor(gfx::CDC* dc, int flag = 0);
  virtual void DrawTracking(gfx::CDC*) {}
  virtual bool IsLocked() const { return locked_; }
  virtual void BeginDrag(int, int) {}
  virtual void DragTo(unsigned, int, int) {}
  virtual void EndDrag() {}

  IDrawToolsPanel* GetPanel() const { return panel_; }
  void SetPanel(IDrawToolsPanel* panel) { panel_ = panel; }
  gfx::COLORREF GetColor() const { return colour_; }
  void SetColor(gfx::COLORREF colour) { colour_ = colour; }
  int GetSize() const { return size_; }
  void SetSize(int size) { size_ = size; }
  int GetStyle() const { return style_; }
  void SetStyle(int style) { style_ = style; }
  void SetLocked(bool locked) { locked_ = locked; }
  bool IsEditing() const { return editing_; }
  void SetEditing(bool editing) { editing_ = editing; }
  // Placement under way: the tool follows the mouse.
  bool IsTracking() const { return tracking_; }

 protected:
  // Placement starts: the cursor is kept inside the plot.
  bool AttachTracking();
  void DetachTracking();

  IDrawToolsPanel* panel_ = nullptr;
  std::string typeName_;
  std::string displayName_;
  int multiStep_ = 0;
  gfx::COLORREF colour_ = 0;
  int size_ = 1;
  int style_ = 0;
  bool locked_ = false;
  bool editing_ = false;
  bool tracking_ = false;
};

// What a figure is drawn for: the sink, the chart rectangle and the two switches.
struct FigureContext {
  IFigureSink& sink;
  gfx::CRect chart;  // L, T, R, Bm of the tools' geometry
  bool normal;       // an ordinary paint of a tool not highlighted: labels are drawn
  bool tracking;     // placed or dragged by the second point: the measure text is drawn
};

class CBoxTool : public CDrawTool {
 public:
  CBoxTool();
  std::unique_ptr<CDrawTool> Clone() const override { return std::make_unique<CBoxTool>(*this); }

  // More than 5 pixels apart horizontally or vertically.
  bool IsValid() const override;
  void ResetPenColor() override;
  void Draw(gfx::CDC* dc, bool highlight, int flag) override;
  void DrawSelection(gfx::CDC* dc) override;
  void BeginDrag(int x, int y) override;
  void DragTo(unsigned flags, int x, int y) override;
  void EndDrag() override;

  // Lays the figure out on fc.sink (the box's four edges), recording its lines.
  virtual void DrawFigure(FigureContext& fc);
  // 1 point 1, 2 point 2, 3 the figure, 0 nothing.
  virtual int HitTest(int x, int y);
  // Within 3 pixels of a recorded segment.
  virtual bool HitTestOutline(int x, int y);
  // which 1 / 2: that point := (x, y); otherwise both := start rectangle moved by (dx, dy).
  virtual bool SetPoints(int x, int y, int which, const gfx::CRect& start, int dx, int dy);
  // The pixel points (left/top point 1, right/bottom point 2) as a move starts at (x, y).
  virtual gfx::CRect GetRect(int x, int y);
  // which 0 both points, 1 point 1, 2 point 2.
  virtual void ScreenToData(int which);
  virtual void DataToScreen(int which);
  virtual bool SaveJson(Json::Value& obj) const;
  virtual bool LoadJson(const Json::Value& obj);

  // The same figure laid out on a sink of the caller's (tests read the geometry this way).
  void LayOut(IFigureSink& sink, bool normal, bool tracking);
  // The pens Draw paints with.
  DcFigureSink::Pens GetPens(bool highlight) const;

  const gfx::CRect& GetPoints() const { return points_; }
  void SetPixelPoints(const gfx::CRect& points) { points_ = points; }
  int64_t GetKey1() const { return key1_; }
  int64_t GetKey2() const { return key2_; }
  double GetPrice1() const { return price1_; }
  double GetPrice2() const { return price2_; }
  void SetData(int64_t key1, double price1, int64_t key2, double price2);
  const std::vector<gfx::CPoint>& GetSegments() const { return segments_; }
  const gfx::CRect& GetMeasureRect() const { return measureRect_; }
  gfx::COLORREF GetPenColor() const { return penColour_; }

 protected:
  // One line in the tool's line style, recorded for the hit test.
  void DrawSegment(FigureContext& fc, int x1, int y1, int x2, int y2);
  // From (x1, y1) through (x2, y2) to the chart's side (straight down when vertical).
  void DrawRay(FigureContext& fc, int x1, int y1, int x2, int y2);
  // The whole line through both points across the chart; nothing when horizontal or vertical.
  void DrawFullLine(FigureContext& fc, int x1, int y1, int x2, int y2);
  // The slope text beside point 1 (drawn while tracking, in a paint that is not normal).
  void DrawMeasureText(FigureContext& fc);
  void Record(gfx::CPoint p) { segments_.push_back(p); }
  void ClearSegments() { segments_.clear(); }
  // A label: only in a normal paint.
  void Label(FigureContext& fc, const std::wstring& text, const gfx::CRect& rect, unsigned format);
  // A price as the chart's instrument writes its prices (two decimals without an instrument).
  std::wstring PriceText(double price) const;
  // The labels of one figure's levels, each standing just above its level from x on (moved left
  // only as far as the chart's right edge asks), drawn in a normal paint only. A label shows
  // where it fits: inside the chart, clear of the labels shown before it and crossed by none of
  // the figure's level lines. Levels closer together than a text is high leave some of their
  // lines without a label rather than texts over each other and through the lines.
  class LevelLabels {
   public:
    explicit LevelLabels(FigureContext& fc) : fc_(fc) {}
    // Kept until Show; labels are given their places in the order added.
    void Add(const std::wstring& text, int x, int y, std::optional<gfx::COLORREF> colour = std::nullopt);
    // Draws the labels that fit, given the figure's lines as pairs of ends (only the level ones
    // keep a label out).
    void Show(std::span<const gfx::CPoint> lines);

   private:
    struct Pending {
      std::wstring text;
      int x, y;
      std::optional<gfx::COLORREF> colour;
    };
    FigureContext& fc_;
    std::vector<Pending> pending_;
  };
  // The handle circle in the square (x - 2, y - 2, x + 3, y + 3) when it touches the chart.
  void DrawHandle(gfx::CDC* dc, int x, int y, int width);
  // The box (x - 3, y - 3, x + 3 + extra, y + 3 + extra) touches the chart and holds (px, py).
  bool InHandle(int x, int y, int px, int py, int extra = 0);
  gfx::CRect ChartRect() const;
  // Chart services, as the tools' geometry names them.
  int Idx(int x) const { return panel_ ? panel_->XToBarIndex(x) : -1; }
  int BarX(int n) const { return panel_ ? panel_->BarIndexToX(n) : 0; }
  double Price(int y) const { return panel_ ? panel_->YToPrice(y) : 0.0; }
  int YPos(double p) const { return panel_ ? panel_->PriceToY(p) : 0; }
  double Close(int n) const { return panel_ ? panel_->GetBarClose(n) : 0.0; }

  gfx::CRect points_;
  int64_t key1_ = 0, key2_ = 0;
  double price1_ = 0.0, price2_ = 0.0;
  gfx::COLORREF penColour_ = 0;
  int penStyle_ = 0;
  int penWidth_ = 1;
  gfx::CRect measureRect_;
  std::vector<gfx::CPoint> segments_;
};

// A label from a printf format (wide result).
std::wstring FormatLabel(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One number of a label; a value that is not finite (a quotient by zero) reads "-".
std::wstring FormatValue(const char* format, double value);
// a * b / c in 64 bits, truncated toward zero and held in the int range (0 when c is 0).
int MulDiv(int64_t a, int64_t b, int64_t c);
// A pixel coordinate held in a range where sums and products of two stay inside 64 bits.
int ClampPixel(int64_t v);
