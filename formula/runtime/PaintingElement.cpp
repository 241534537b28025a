/*
 * Builds the drawing elements of a formula, moves their contents from one to another and reports
 * the value range they cover. CreatePaintingElementForCall turns a function name into a kind, the
 * kind into an object, and then applies the call's attributes. The CopyFrom methods share one
 * pattern: test the kind, let CopyBase take label, positions and mode, then cast and take the
 * subclass fields. Positions and series are handed over, so a source gives them up, while plain
 * fields are copied. The kind is what justifies the static casts, so it must identify the class.
 */
#include "formula/runtime/PaintingElement.h"

#include <cmath>
#include <cstring>

namespace {

// Hands a series over without copying its elements: the target ends up sharing the source's
// storage, then the source lets go of it.
template <typename H>
void TakeHolder(H& target, H& source) {
    if (!target.SharesWith(source)) target = source;
    source.Release();
}

// Empty limits mean that no value has been seen yet, so the first valid value sets both. Starting
// from empty limits, the values 5 and 3 give max 5 and min 3.
void Widen(float value, float& max, float& min) {
    if (IsEmptyValue(value)) return;
    if (IsEmptyValue(max) || value > max) max = value;
    if (IsEmptyValue(min) || value < min) min = value;
}

// The range is clipped to the series instead of being refused: from -2 to 10 over 4 elements reads
// elements 0 to 3. The limits are widened from what the caller passes in and are not reset here.
void WidenOver(const FloatSeries& s, int32_t from, int32_t to, float& max, float& min) {
    if (!s || from > to) return;
    int32_t n = static_cast<int32_t>(s->size());
    for (int32_t i = std::max(from, 0); i <= to && i < n; ++i) Widen((*s)[i], max, min);
}

// The style codes that most elements accept from a call; with another code they keep the style
// they were constructed with.
bool IsPlainStyle(int32_t style) { return style == 1 || style == 5 || style == 6 || style == 7; }

}  // namespace

// Each element starts with a vector of its own, so positions can be added without a null test
// until the holder is replaced.
BaseElement::BaseElement() : m_positions(new PositionVector()) {}

// The vector is shared and not copied, so later changes to its contents are seen through both
// holders.
void BaseElement::SetPositions(const PositionHolder& positions) {
    if (!m_positions.SharesWith(positions)) m_positions = positions;
}

// Unlike WidenOver, this starts the limits afresh, so a caller that combines both must call this
// one first. Without a positions holder it returns before the reset and the limits stay as passed
// in.
void BaseElement::GetMinMax(int32_t from, int32_t to, float& max, float& min) {
    if (!m_positions) return;
    max = EmptyValue();
    min = EmptyValue();
    if (m_mode == EM_NOTHING || m_mode == EM_RESERVED_18 || m_mode == EM_RESERVED_19) return;
    int32_t kind = GetKind();
    // A background drawn on every bar has no value that should stretch the range.
    if (m_mode == EM_EVERY_BAR && (kind == PEK_DRAWBKBMP || kind == PEK_DRAWGBK)) return;
    // Listed positions sit at arbitrary bars, so the range is tested on the bar itself.
    for (const tagElementPosition& p : *m_positions) {
        if (IsEmptyValue(p.bar)) continue;
        // Fractions are cut off before the range test, so a position at bar 7.9 belongs to bar 7.
        double bar = std::trunc(p.bar);
        if (bar < from || bar > to) continue;
        Widen(p.value, max, min);
    }
}

// The tests come before any change, so on false both elements are as they were. On success the
// positions are copied into this element's own vector and the source's vector is emptied, though
// the source keeps its holder. Subclasses must therefore finish their own checks before calling
// this.
bool BaseElement::CopyBase(IPaintingElement* source) {
    if (!source || source->GetKind() == PEK_NONE) return false;
    auto* base = dynamic_cast<BaseElement*>(source);
    if (!base) return false;
    label = base->label;
    if (!m_positions) m_positions.Reset(new PositionVector());
    if (base->m_positions) {
        *m_positions = *base->m_positions;
        base->m_positions->clear();
    } else {
        m_positions->clear();
    }
    m_mode = base->m_mode;
    return true;
}

// Kinds other than PEK_DRAWBMP leave the limits untouched; they are not even reset to empty.
void BMPElement::GetMinMax(int32_t from, int32_t to, float& max, float& min) {
    if (kind == PEK_DRAWBMP) BaseElement::GetMinMax(from, to, max, min);
}

// A kind that is not one of the two bitmap kinds is stored as 0.
BMPElement::BMPElement(int32_t k) : kind(k == PEK_DRAWBKBMP || k == PEK_DRAWBMP ? k : 0) {
    m_mode = EM_EVERY_BAR;
}

// Either bitmap kind may load from the other. The kind itself is not copied, so a PEK_DRAWBMP
// element filled from a PEK_DRAWBKBMP one remains PEK_DRAWBMP.
int32_t BMPElement::CopyFrom(IPaintingElement* source) {
    if (!source) return 0;
    int32_t k = source->GetKind();
    if (k != PEK_DRAWBKBMP && k != PEK_DRAWBMP) return 0;
    if (!CopyBase(source)) return 0;
    auto* s = static_cast<BMPElement*>(source);
    fileName = s->fileName;
    option = s->option;
    return 1;
}

// There are no fields to take beyond those of the base.
int32_t BuySellElement::CopyFrom(IPaintingElement* source) {
    if (!source || source->GetKind() != GetKind()) return 0;
    if (!CopyBase(source)) return 0;
    return 1;
}

int32_t CircleElement::CopyFrom(IPaintingElement* source) {
    if (!source || source->GetKind() != GetKind()) return 0;
    if (!CopyBase(source)) return 0;
    auto* s = static_cast<CircleElement*>(source);
    color = s->color;
    // The source loses its conditions along with its positions, so it cannot be copied from twice
    // with the same outcome.
    TakeHolder(conditions, s->conditions);
    return 1;
}

int32_t FillRGNElement::CopyFrom(IPaintingElement* source) {
    if (!source || source->GetKind() != GetKind()) return 0;
    if (!CopyBase(source)) return 0;
    auto* s = static_cast<FillRGNElement*>(source);
    TakeHolder(band1, s->band1);
    TakeHolder(band2, s->band2);
    color1 = s->color1;
    color2 = s->color2;
    return 1;
}

// The range comes from the two bands and not from the positions. With empty limits, a band
// spanning 4 to 9 and another spanning 2 to 6 give max 9 and min 2. The limits passed in take
// part, since nothing resets them.
void FillRGNElement::GetMinMax(int32_t from, int32_t to, float& max, float& min) {
    WidenOver(band1, from, to, max, min);
    WidenOver(band2, from, to, max, min);
}

int32_t GBKElement::CopyFrom(IPaintingElement* source) {
    if (!source || source->GetKind() != GetKind()) return 0;
    if (!CopyBase(source)) return 0;
    auto* s = static_cast<GBKElement*>(source);
    color1 = s->color1;
    color2 = s->color2;
    direction = s->direction;
    return 1;
}

int32_t IconElement::CopyFrom(IPaintingElement* source) {
    if (!source || source->GetKind() != GetKind()) return 0;
    if (!CopyBase(source)) return 0;
    auto* s = static_cast<IconElement*>(source);
    alignment = s->alignment;
    icon = s->icon;
    pixelOffset = s->pixelOffset;
    return 1;
}

// All four price series change hands, which leaves the source without prices.
int32_t KLineElement::CopyFrom(IPaintingElement* source) {
    if (!source || source->GetKind() != GetKind()) return 0;
    if (!CopyBase(source)) return 0;
    auto* s = static_cast<KLineElement*>(source);
    TakeHolder(closes, s->closes);
    TakeHolder(highs, s->highs);
    TakeHolder(lows, s->lows);
    TakeHolder(opens, s->opens);
    color = s->color;
    flag = s->flag;
    return 1;
}

void KLineElement::GetMinMax(int32_t from, int32_t to, float& max, float& min) {
    if (from > to) return;
    // Widen updates both limits at once, so the side that is not wanted goes into a throwaway
    // copy. Highs thus move just max and lows just min: highs 10 and 12 with lows 8 and 9 turn
    // empty limits into 12 and 8. If one series is missing, its limit stays as passed in.
    float unusedMin = min, unusedMax = max;
    if (highs) {
        int32_t n = static_cast<int32_t>(highs->size());
        for (int32_t i = std::max(from, 0); i <= to && i < n; ++i) Widen((*highs)[i], max, unusedMin);
    }
    if (lows) {
        int32_t n = static_cast<int32_t>(lows->size());
        for (int32_t i = std::max(from, 0); i <= to && i < n; ++i) Widen((*lows)[i], unusedMax, min);
    }
}

int32_t LineElement::CopyFrom(IPaintingElement* source) {
    if (!source || source->GetKind() != GetKind()) return 0;
    // The class is tested in addition to the kind, and before CopyBase, because CopyBase empties
    // the source and a later refusal would lose its positions.
    if (!dynamic_cast<LineElement*>(source)) return 0;
    if (!CopyBase(source)) return 0;
    auto* s = static_cast<LineElement*>(source);
    extend = s->extend;
    color = s->color;
    thickness = s->thickness;
    style = s->style;
    return 1;
}

// Both number kinds are accepted as a source, and this element keeps the kind it was created with.
int32_t NumberElement::CopyFrom(IPaintingElement* source) {
    if (!source) return 0;
    int32_t k = source->GetKind();
    if (k != PEK_DRAWNUMBER && k != PEK_DRAWNUMBEREX) return 0;
    if (!CopyBase(source)) return 0;
    auto* s = static_cast<NumberElement*>(source);
    alignment = s->alignment;
    TakeHolder(numbers, s->numbers);
    color = s->color;
    digits = s->digits;
    precision = s->precision;
    return 1;
}

int32_t PartLineElement::CopyFrom(IPaintingElement* source) {
    if (!source || source->GetKind() != GetKind()) return 0;
    if (!CopyBase(source)) return 0;
    auto* s = static_cast<PartLineElement*>(source);
    thickness = s->thickness;
    color = s->color;
    style = s->style;
    return 1;
}

int32_t PolyLineElement::CopyFrom(IPaintingElement* source) {
    if (!source || source->GetKind() != GetKind()) return 0;
    if (!CopyBase(source)) return 0;
    auto* s = static_cast<PolyLineElement*>(source);
    thickness = s->thickness;
    color = s->color;
    style = s->style;
    return 1;
}

int32_t RectrelElement::CopyFrom(IPaintingElement* source) {
    if (!source || source->GetKind() != GetKind()) return 0;
    if (!CopyBase(source)) return 0;
    auto* s = static_cast<RectrelElement*>(source);
    left = s->left;
    top = s->top;
    right = s->right;
    bottom = s->bottom;
    color = s->color;
    return 1;
}

// The third and fourth series are handed over, while the direction and line attributes are copied
// and remain in the source.
int32_t SLElement::CopyFrom(IPaintingElement* source) {
    if (!source || source->GetKind() != GetKind()) return 0;
    if (!CopyBase(source)) return 0;
    auto* s = static_cast<SLElement*>(source);
    direction = s->direction;
    TakeHolder(fourth, s->fourth);
    color = s->color;
    thickness = s->thickness;
    TakeHolder(third, s->third);
    style = s->style;
    return 1;
}

int32_t StickLineElement::CopyFrom(IPaintingElement* source) {
    if (!source || source->GetKind() != GetKind()) return 0;
    if (!CopyBase(source)) return 0;
    auto* s = static_cast<StickLineElement*>(source);
    thickness = s->thickness;
    TakeHolder(secondPrices, s->secondPrices);
    color = s->color;
    width = s->width;
    style = s->style;
    filled = s->filled;
    return 1;
}

// A stick has two ends: one value in the positions, the other in secondPrices, which is indexed by
// bar. Without either holder the limits are left alone.
void StickLineElement::GetMinMax(int32_t from, int32_t to, float& max, float& min) {
    if (!secondPrices || !m_positions) return;
    // Must come before WidenOver, because it resets the limits and would wipe out what the second
    // ends contributed.
    BaseElement::GetMinMax(from, to, max, min);
    WidenOver(secondPrices, from, to, max, min);
}

// Both text kinds can be a source; the kind of this element does not change.
int32_t TextElement::CopyFrom(IPaintingElement* source) {
    if (!source) return 0;
    int32_t k = source->GetKind();
    if (k != PEK_DRAWTEXTEX && k != PEK_DRAWTEXT) return 0;
    if (!CopyBase(source)) return 0;
    auto* s = static_cast<TextElement*>(source);
    thickness = s->thickness;
    alignment = s->alignment;
    pixelOffset = s->pixelOffset;
    text = s->text;
    color = s->color;
    return 1;
}

int32_t VertLineElement::CopyFrom(IPaintingElement* source) {
    if (!source || source->GetKind() != GetKind()) return 0;
    if (!CopyBase(source)) return 0;
    auto* s = static_cast<VertLineElement*>(source);
    thickness = s->thickness;
    style = s->style;
    color = s->color;
    return 1;
}

// The match is exact and case-sensitive. Several names may lead to one kind, for example
// DRAWNUMBER_FIX and DRAWNUMBEREX. An unknown name gives PEK_NONE, for which CreatePaintingElement
// has no case and returns null.
int32_t GetPaintingElementKind(const std::string& name) {
    static const struct {
        const char* name;
        int32_t kind;
    } kTable[] = {
        {"DRAWBKBMP", PEK_DRAWBKBMP},     {"DRAWBMP", PEK_DRAWBMP},
        {"DRAWGBK", PEK_DRAWGBK},         {"DRAWICON", PEK_DRAWICON},
        {"DRAWLINE", PEK_DRAWLINE},       {"DRAWNUMBER", PEK_DRAWNUMBER},
        {"DRAWNUMBEREX", PEK_DRAWNUMBEREX}, {"DRAWNUMBER_FIX", PEK_DRAWNUMBEREX},
        {"DRAWSL", PEK_DRAWSL},           {"DRAWTEXTEX", PEK_DRAWTEXTEX},
        {"DRAWTEXT_FIX", PEK_DRAWTEXTEX}, {"DRAWTEXT", PEK_DRAWTEXT},
        {"FILLRGN", PEK_FILLRGN},         {"KLINE", PEK_KLINE},
        {"PARTLINE", PEK_PARTLINE},       {"POLYLINE", PEK_POLYLINE},
        {"STICKLINE", PEK_STICKLINE},     {"VERTLINE", PEK_VERTLINE},
        {"BUY", PEK_BUY},                 {"DRAWBUY", PEK_BUY},
        {"SELL", PEK_SELL},               {"DRAWSELL", PEK_SELL},
        {"DRAWCIRCLE", PEK_DRAWCIRCLE},   {"DRAWRECTREL", PEK_DRAWRECTREL},
    };
    for (const auto& e : kTable)
        if (name == e.name) return e.kind;
    return PEK_NONE;
}

// The caller owns the new object. Where one class serves two kinds, the constructor is told which
// one to be. A new kind needs a case here, a name in the table and, if it takes attributes, a case
// in CreatePaintingElementForCall.
IPaintingElement* CreatePaintingElement(int32_t kind) {
    switch (kind) {
    case PEK_DRAWBKBMP:
    case PEK_DRAWBMP: return new BMPElement(kind);
    case PEK_DRAWGBK: return new GBKElement();
    case PEK_DRAWICON: return new IconElement();
    case PEK_DRAWLINE: return new LineElement();
    case PEK_DRAWNUMBER:
    case PEK_DRAWNUMBEREX: return new NumberElement(kind);
    case PEK_DRAWSL: return new SLElement();
    case PEK_DRAWTEXTEX:
    case PEK_DRAWTEXT: return new TextElement(kind);
    case PEK_FILLRGN: return new FillRGNElement();
    case PEK_KLINE: return new KLineElement();
    case PEK_PARTLINE: return new PartLineElement();
    case PEK_POLYLINE: return new PolyLineElement();
    case PEK_STICKLINE: return new StickLineElement();
    case PEK_VERTLINE: return new VertLineElement();
    case PEK_BUY: return new BuySellElement(true);
    case PEK_SELL: return new BuySellElement(false);
    case PEK_DRAWCIRCLE: return new CircleElement();
    case PEK_DRAWRECTREL: return new RectrelElement();
    default: return nullptr;
    }
}

// An unknown name gives null, and null attributes give an element with its constructed defaults.
// The casts below rely on CreatePaintingElement having built the class that belongs to the same
// kind, so the two switches must change together.
IPaintingElement* CreatePaintingElementForCall(const std::string& name,
                                               const OutputAttributes* a) {
    int32_t kind = GetPaintingElementKind(name);
    IPaintingElement* e = CreatePaintingElement(kind);
    if (!e || !a) return e;
    const int32_t color = static_cast<int32_t>(a->color);
    switch (kind) {
    case PEK_DRAWICON: {
        auto* x = static_cast<IconElement*>(e);
        x->alignment = a->align;
        x->pixelOffset = a->pixelOffset;
        break;
    }
    case PEK_DRAWLINE: {
        auto* x = static_cast<LineElement*>(e);
        x->thickness = a->thick;
        x->color = color;
        // An unaccepted code such as 3 leaves the element's own style in place.
        if (IsPlainStyle(a->style)) x->style = a->style;
        break;
    }
    case PEK_DRAWNUMBER:
    case PEK_DRAWNUMBEREX: {
        auto* x = static_cast<NumberElement*>(e);
        x->color = color;
        // The pixelOffset attribute supplies the digits here, not an offset as it does for icons
        // and texts.
        x->digits = a->pixelOffset;
        x->alignment = a->align;
        break;
    }
    case PEK_DRAWSL: {
        auto* x = static_cast<SLElement*>(e);
        x->color = color;
        x->thickness = a->thick;
        if (IsPlainStyle(a->style)) x->style = a->style;
        break;
    }
    case PEK_DRAWTEXTEX:
    case PEK_DRAWTEXT: {
        auto* x = static_cast<TextElement*>(e);
        x->color = color;
        x->thickness = a->thick;
        x->alignment = a->align;
        // Names mapped to PEK_DRAWTEXTEX, such as DRAWTEXT_FIX, keep the element's own offset.
        if (name == "DRAWTEXT") x->pixelOffset = a->pixelOffset;
        break;
    }
    case PEK_FILLRGN: {
        auto* x = static_cast<FillRGNElement*>(e);
        // A call carries a single colour, so both colours of the region start out the same.
        x->color1 = color;
        x->color2 = color;
        break;
    }
    case PEK_KLINE: static_cast<KLineElement*>(e)->color = color; break;
    case PEK_PARTLINE: {
        auto* x = static_cast<PartLineElement*>(e);
        x->thickness = a->thick;
        x->color = color;
        // Stored without the IsPlainStyle filter: a style of 3 is kept here, while a PEK_DRAWLINE
        // element would ignore it.
        x->style = a->style;
        break;
    }
    case PEK_POLYLINE: {
        auto* x = static_cast<PolyLineElement*>(e);
        x->thickness = a->thick;
        x->color = color;
        if (IsPlainStyle(a->style)) x->style = a->style;
        break;
    }
    case PEK_STICKLINE: {
        auto* x = static_cast<StickLineElement*>(e);
        x->thickness = a->thick;
        x->color = color;
        if (IsPlainStyle(a->style)) x->style = a->style;
        break;
    }
    case PEK_VERTLINE: {
        auto* x = static_cast<VertLineElement*>(e);
        x->thickness = a->thick;
        if (IsPlainStyle(a->style)) x->style = a->style;
        x->color = color;
        break;
    }
    case PEK_DRAWCIRCLE: static_cast<CircleElement*>(e)->color = color; break;
    case PEK_DRAWRECTREL: static_cast<RectrelElement*>(e)->color = color; break;
    // Bitmap, PEK_DRAWGBK, buy and sell elements take nothing from the attributes.
    default: break;
    }
    return e;
}
