// Painting elements: what a drawing statement of a formula asks the chart pane to draw.
// The compile unit owns the elements made for its calls; a result set owns its copies.
// CopyFrom is a take-over: the source is left without positions and series.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formula/lang/OutputAttributes.h"
#include "formula/runtime/PZVariant.h"

// The kind ties an object to its concrete class: CResultSet::AddElement reads it from the source
// and passes it to CreatePaintingElement to get a matching target for CopyFrom. PEK_NONE sits
// inside the range at 33, with three drawing kinds after it, so a test such as kind < PEK_NONE
// would miss 34 to 36.
enum PaintingElementKind : int32_t {
    PEK_DRAWBKBMP = 16,
    PEK_DRAWBMP = 17,
    PEK_DRAWGBK = 18,
    PEK_DRAWICON = 19,
    PEK_DRAWLINE = 20,
    PEK_DRAWNUMBER = 21,
    PEK_DRAWSL = 22,
    PEK_DRAWTEXTEX = 23,
    PEK_DRAWTEXT = 24,
    PEK_FILLRGN = 25,
    PEK_KLINE = 26,
    PEK_PARTLINE = 27,
    PEK_POLYLINE = 28,
    PEK_STICKLINE = 29,
    PEK_VERTLINE = 30,
    PEK_BUY = 31,
    PEK_SELL = 32,
    PEK_NONE = 33,  // not a drawing function; also what an output line reports
    PEK_DRAWCIRCLE = 34,
    PEK_DRAWRECTREL = 35,
    PEK_DRAWNUMBEREX = 36,
};

// BaseElement starts in EM_LISTED and GBKElement switches itself to EM_EVERY_BAR. The mode travels
// as a plain int32_t, so nothing in this header stops SetMode from storing a number outside the
// enum.
enum ElementMode : int32_t {
    EM_NOTHING = 16,
    EM_LISTED = 17,
    EM_RESERVED_18 = 18,
    EM_RESERVED_19 = 19,
    EM_EVERY_BAR = 20,
};

// Both fields are float. A float holds whole numbers exactly only up to 16777216, so a larger bar
// number would be rounded to a neighbour.
struct tagElementPosition {
    float bar;
    float value;
};

using PositionVector = std::vector<tagElementPosition>;
using PositionHolder = CAutoPtr2<PositionVector>;

// CResultSet handles elements through this interface alone: it makes a target from GetKind, fills
// it with CopyFrom and later asks GetMinMax for the scale. A new element class has to fit all
// three steps to reach a result set.
class IPaintingElement {
public:
    // Has to be virtual, because CResultSet deletes its elements through IPaintingElement pointers
    // and the derived classes own strings and series.
    virtual ~IPaintingElement() = default;
    // Writes the highest and lowest value the element adds to the pane's scale over the bars
    // [from, to]; leaves both untouched when it adds nothing.
    virtual void GetMinMax(int32_t from, int32_t to, float& max, float& min) = 0;
    // Must name a kind that CreatePaintingElement can make; for a kind that gives null,
    // CResultSet::AddElement drops the element without a report.
    virtual int32_t GetKind() const = 0;
    virtual PositionHolder GetPositions() = 0;
    virtual void SetPositions(const PositionHolder& positions) = 0;
    virtual int32_t GetMode() const = 0;
    virtual void SetMode(int32_t mode) = 0;
    // Returns nonzero when the take-over succeeded. On 0 the caller still owns the new object and
    // has to delete it, as CResultSet::AddElement does.
    virtual int32_t CopyFrom(IPaintingElement* source) = 0;
};

// Holds what the elements share: positions, mode and label. GetKind and CopyFrom stay pure, so
// each concrete class has to name its kind and take over its own fields besides the base part done
// by CopyBase.
class BaseElement : public IPaintingElement {
public:
    BaseElement();
    void GetMinMax(int32_t from, int32_t to, float& max, float& min) override;
    PositionHolder GetPositions() override { return m_positions; }
    void SetPositions(const PositionHolder& positions) override;
    int32_t GetMode() const override { return m_mode; }
    void SetMode(int32_t mode) override { m_mode = mode; }

    std::string label;

protected:
    // The base part of a take-over; false when the source cannot be copied.
    bool CopyBase(IPaintingElement* source);
    PositionHolder m_positions;
    int32_t m_mode = EM_LISTED;
};

// The kind is a constructor argument, not fixed by the class, so a copy's target has to be built
// with the source's kind. Passing GetKind() to CreatePaintingElement does that.
class BMPElement : public BaseElement {
public:
    explicit BMPElement(int32_t kind);
    int32_t GetKind() const override { return kind; }
    int32_t CopyFrom(IPaintingElement* source) override;
    void GetMinMax(int32_t from, int32_t to, float& max, float& min) override;
    std::string fileName;
    int32_t option = 0;
    int32_t kind;
};

// One class serves both kinds and derives the kind from buyFlag: true is stored as 1 and reports
// PEK_BUY, false as 0 and reports PEK_SELL. Writing buyFlag later therefore changes the kind as
// well.
class BuySellElement : public BaseElement {
public:
    explicit BuySellElement(bool buy) : buyFlag(buy ? 1 : 0) {}
    int32_t GetKind() const override { return buyFlag ? PEK_BUY : PEK_SELL; }
    int32_t CopyFrom(IPaintingElement* source) override;
    int32_t buyFlag;
};

// Keeps the base class's GetMinMax, so the conditions series has no part in the scale unless an
// override is added here.
class CircleElement : public BaseElement {
public:
    int32_t GetKind() const override { return PEK_DRAWCIRCLE; }
    int32_t CopyFrom(IPaintingElement* source) override;
    int32_t color = 0xFFFFFF;
    FloatSeries conditions;
};

// Overrides GetMinMax because the two bands are fields of this class, which the base version
// cannot see.
class FillRGNElement : public BaseElement {
public:
    int32_t GetKind() const override { return PEK_FILLRGN; }
    int32_t CopyFrom(IPaintingElement* source) override;
    void GetMinMax(int32_t from, int32_t to, float& max, float& min) override;
    FloatSeries band1;
    FloatSeries band2;
    int32_t color1 = 0xFFFFFF;
    int32_t color2 = 0xFFFFFF;
};

class GBKElement : public BaseElement {
public:
    // Assigned in the body because m_mode belongs to BaseElement and a derived constructor cannot
    // name it in its initialiser list.
    GBKElement() { m_mode = EM_EVERY_BAR; }
    int32_t GetKind() const override { return PEK_DRAWGBK; }
    int32_t CopyFrom(IPaintingElement* source) override;
    // Leaves max and min untouched, which callers have to read as "adds nothing".
    // CResultSet::GetMinMax then merges the previous item's values a second time, which changes
    // nothing.
    void GetMinMax(int32_t, int32_t, float&, float&) override {}
    int32_t color1 = 0;
    int32_t color2 = 0;
    int32_t direction = 0;
};

class IconElement : public BaseElement {
public:
    int32_t GetKind() const override { return PEK_DRAWICON; }
    int32_t CopyFrom(IPaintingElement* source) override;
    int32_t alignment = 0;
    int32_t icon = 0;
    int32_t pixelOffset = 0;
};

// The prices live in four series of this class and not in the base positions, hence its own
// GetMinMax.
class KLineElement : public BaseElement {
public:
    int32_t GetKind() const override { return PEK_KLINE; }
    int32_t CopyFrom(IPaintingElement* source) override;
    void GetMinMax(int32_t from, int32_t to, float& max, float& min) override;
    FloatSeries closes, highs, lows, opens;
    int32_t color = 0xFFFFFF;
    int32_t flag = 0;
};

class LineElement : public BaseElement {
public:
    int32_t GetKind() const override { return PEK_DRAWLINE; }
    int32_t CopyFrom(IPaintingElement* source) override;
    int32_t extend = 0;
    int32_t color = 0xFFFFFF;
    int32_t thickness = 1;
    int32_t style = 1;
};

// Like BMPElement, it reports the kind given at construction, so one class can stand for more than
// one drawing function.
class NumberElement : public BaseElement {
public:
    explicit NumberElement(int32_t kind) : kind(kind) {}
    int32_t GetKind() const override { return kind; }
    int32_t CopyFrom(IPaintingElement* source) override;
    int32_t alignment = 0;
    FloatSeries numbers;
    int32_t color = 0xFFFFFF;
    int32_t digits = 0;  // pixel offset from the attributes, replaced by DRAWNUMBER's digits
    int32_t precision = 3;
    int32_t kind;
};

class PartLineElement : public BaseElement {
public:
    int32_t GetKind() const override { return PEK_PARTLINE; }
    int32_t CopyFrom(IPaintingElement* source) override;
    int32_t thickness = 1;
    int32_t color = 0xFFFFFF;
    int32_t style = 1;
};

class PolyLineElement : public BaseElement {
public:
    int32_t GetKind() const override { return PEK_POLYLINE; }
    int32_t CopyFrom(IPaintingElement* source) override;
    int32_t thickness = 1;
    int32_t color = 0xFFFFFF;
    int32_t style = 1;
};

class RectrelElement : public BaseElement {
public:
    int32_t GetKind() const override { return PEK_DRAWRECTREL; }
    int32_t CopyFrom(IPaintingElement* source) override;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t color = 0xFFFFFF;
};

class SLElement : public BaseElement {
public:
    int32_t GetKind() const override { return PEK_DRAWSL; }
    int32_t CopyFrom(IPaintingElement* source) override;
    int32_t direction = 0;
    FloatSeries fourth;
    int32_t color = 0xFFFFFF;
    int32_t thickness = 1;
    FloatSeries third;
    int32_t style = 1;
};

// Overrides GetMinMax because secondPrices lies outside the base class's data and would otherwise
// not count towards the scale.
class StickLineElement : public BaseElement {
public:
    int32_t GetKind() const override { return PEK_STICKLINE; }
    int32_t CopyFrom(IPaintingElement* source) override;
    void GetMinMax(int32_t from, int32_t to, float& max, float& min) override;
    int32_t thickness = 1;
    FloatSeries secondPrices;
    int32_t color = 0xFFFFFF;
    int32_t width = 10;
    int32_t style = 1;
    int32_t filled = 0;
};

class TextElement : public BaseElement {
public:
    explicit TextElement(int32_t kind) : kind(kind) {}
    int32_t GetKind() const override { return kind; }
    int32_t CopyFrom(IPaintingElement* source) override;
    int32_t thickness = 3;
    int32_t alignment = 0;
    int32_t pixelOffset = 0;
    std::string text;
    int32_t color = 0xFFFFFF;
    int32_t kind;
};

class VertLineElement : public BaseElement {
public:
    int32_t GetKind() const override { return PEK_VERTLINE; }
    int32_t CopyFrom(IPaintingElement* source) override;
    int32_t thickness = 1;
    int32_t style = 1;
    int32_t color = 0xFFFFFF;
};

// Kept for completeness: no factory makes it and it refuses every copy.
class PointDotLineElement : public BaseElement {
public:
    // LineElement reports this kind too, so the kind alone does not prove which class an object
    // has; check that before casting on it.
    int32_t GetKind() const override { return PEK_DRAWLINE; }
    int32_t CopyFrom(IPaintingElement*) override { return 0; }
    int32_t style = 9;
};

int32_t GetPaintingElementKind(const std::string& name);
// The caller owns the returned object. CResultSet::AddElement takes null to mean that the kind
// cannot be made.
IPaintingElement* CreatePaintingElement(int32_t kind);
// Null when `name` is no drawing function; `attrs` may be null.
IPaintingElement* CreatePaintingElementForCall(const std::string& name,
                                               const OutputAttributes* attrs);
