// Drawing built-ins: each fills the painting element of its statement from its arguments and
// returns no value; COLORRGB and the colour names return Windows colour numbers.
#include <algorithm>
#include <cmath>
#include <limits>

#include "formula/lang/FunctionIds.h"
#include "formula/runtime/FormulaRegistry.h"
#include "formula/runtime/FuncFamilies.h"
#include "formula/runtime/PaintingElement.h"

namespace {

// Value at bar i: element i, the last element past the end, empty for a series without values.
float ValueAt(const FloatSeries& s, size_t i) {
    return HasData(s) ? At(*s, i) : EmptyValue();
}

// An empty value is not zero, so it needs a test of its own to count as unmarked.
bool IsMarked(float v) { return v != 0.0f && !IsEmptyValue(v); }

// Length used when a constant stands for the whole chart; without a provider it is 0 and nothing
// is drawn.
size_t DrawnBarCount(int32_t dataId) {
    float n = GetDataCount(dataId);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// A position is a pair of bar index and value. Lists such as numbers or secondPrices run parallel
// to it, so an append here needs one in each of them.
void Append(PositionVector& positions, size_t bar, float value) {
    positions.push_back({static_cast<float>(bar), value});
}

// A fresh position list for the element, the previous one dropped.
PositionVector& FreshPositions(BaseElement& e) {
    // Callers keep the returned reference while they append, so the element must not be given
    // another list in the meantime.
    e.SetPositions(PositionHolder(new PositionVector()));
    return *e.GetPositions();
}

// The element's current list, made when a take-over left it without one.
PositionVector& CurrentPositions(BaseElement& e) {
    if (!e.GetPositions()) e.SetPositions(PositionHolder(new PositionVector()));
    return *e.GetPositions();
}

FloatSeries FreshList() { return FloatSeries(new FloatVector()); }

// Colour numbers arrive as floats; anything that is no unsigned 32-bit value counts as 0.
int32_t ToColor(float v) {
    if (IsEmptyValue(v)) return 0;
    // In double the upper limit 4294967295 is exact, whereas as a float it would round up to
    // 4294967296.
    double t = std::trunc(static_cast<double>(v));
    // The range is checked before the cast because converting an out-of-range floating value to an
    // integer is undefined.
    if (t < 0 || t > std::numeric_limits<uint32_t>::max()) return 0;
    // Keeps the bit pattern, so large numbers come out negative: 4294967040 becomes -256.
    return static_cast<int32_t>(static_cast<uint32_t>(t));
}

// The condition scheme shared by the mark-per-bar functions. `mark(bar)` appends what the
// function draws at a bar (position and extra data); the mode follows the condition.
template <typename Mark>
void ConditionScheme(BaseElement& e, const FloatSeries& cond, size_t bars, Mark mark) {
    // A one-element condition speaks for the whole chart: a constant 1 on a 200-bar chart calls
    // mark for bars 0 to 199 with listed false. A longer condition calls it just for its marked
    // bars, with listed true.
    if (cond->size() == 1) {
        if ((*cond)[0] == 0.0f) {
            e.SetMode(EM_NOTHING);
            return;
        }
        e.SetMode(EM_EVERY_BAR);
        for (size_t i = 0; i < bars; ++i) mark(i, false);
        return;
    }
    // A condition series without elements also ends here, as a listed element with no marks.
    e.SetMode(EM_LISTED);
    for (size_t i = 0; i < cond->size(); ++i)
        if (IsMarked((*cond)[i])) mark(i, true);
}

// DRAWBUY, DRAWSELL, POLYLINE: one position per marked bar at the price.
void PriceMarks(BuiltinCall& c, bool modeWhenAbsent) {
    auto* e = dynamic_cast<BaseElement*>(c.Element());
    if (!e) return;
    FloatSeries cond = c.S(1), price = c.S(2);
    if (!cond || !price) {
        // Buy and sell marks are switched off when an argument is absent, while a polyline keeps
        // the mode and positions it had.
        if (modeWhenAbsent) e->SetMode(EM_NOTHING);
        return;
    }
    // The list is replaced before the scheme runs, so a constant 0 condition leaves no positions
    // of an earlier run behind.
    PositionVector& pos = FreshPositions(*e);
    ConditionScheme(*e, cond, DrawnBarCount(c.DataId()),
                    [&](size_t i, bool) { Append(pos, i, ValueAt(price, i)); });
}

// PriceMarks accepts any BaseElement; the cast here makes sure the statement's element is of the
// kind this function fills.
void FuncBuySell(BuiltinCall& c) {
    if (dynamic_cast<BuySellElement*>(c.Element())) PriceMarks(c, true);
}

void FuncPolyLine(BuiltinCall& c) {
    if (dynamic_cast<PolyLineElement*>(c.Element())) PriceMarks(c, false);
}

// Same marks as PriceMarks, plus one text that all of them share.
void FuncDrawText(BuiltinCall& c) {
    auto* e = dynamic_cast<TextElement*>(c.Element());
    if (!e) return;
    FloatSeries cond = c.S(1), price = c.S(2);
    if (!cond || !price) {
        e->SetMode(EM_NOTHING);
        return;
    }
    e->text = c.T(3);
    PositionVector& pos = FreshPositions(*e);
    ConditionScheme(*e, cond, DrawnBarCount(c.DataId()),
                    [&](size_t i, bool) { Append(pos, i, ValueAt(price, i)); });
}

void FuncDrawNumber(BuiltinCall& c) {
    auto* e = dynamic_cast<NumberElement*>(c.Element());
    if (!e) return;
    FloatSeries cond = c.S(1), price = c.S(2), number = c.S(3);
    // An absent argument returns before anything is written, so the element keeps its earlier
    // content and mode.
    if (!cond || !price || !number) return;
    e->digits = c.I(4);
    PositionVector& pos = FreshPositions(*e);
    e->numbers = FreshList();
    // Grows together with the positions: entry k is the number to show at position k.
    FloatVector& numbers = *e->numbers;
    ConditionScheme(*e, cond, DrawnBarCount(c.DataId()), [&](size_t i, bool) {
        Append(pos, i, ValueAt(price, i));
        numbers.push_back(ValueAt(number, i));
    });
}

void FuncStickLine(BuiltinCall& c) {
    auto* e = dynamic_cast<StickLineElement*>(c.Element());
    if (!e) return;
    FloatSeries cond = c.S(1), price1 = c.S(2), price2 = c.S(3);
    if (!cond || !price1 || !price2) return;
    const int32_t width = c.I(4);
    // The flag is the reverse of the argument: 0 means filled and any other number means not
    // filled.
    e->filled = c.I(5) == 0 ? 1 : 0;
    // A negative width becomes 0.
    e->width = width < 0 ? 0 : width;
    PositionVector& pos = FreshPositions(*e);
    e->secondPrices = FreshList();
    // Holds the other end of each stick, in step with the positions, which hold the first price.
    FloatVector& second = *e->secondPrices;
    ConditionScheme(*e, cond, DrawnBarCount(c.DataId()), [&](size_t i, bool) {
        Append(pos, i, ValueAt(price1, i));
        second.push_back(ValueAt(price2, i));
    });
}

// Only the bar index matters for a vertical line, so the value in each position is a plain 0.
void FuncVertLine(BuiltinCall& c) {
    auto* e = dynamic_cast<VertLineElement*>(c.Element());
    if (!e) return;
    FloatSeries cond = c.S(1);
    if (!cond) return;
    PositionVector& pos = FreshPositions(*e);
    ConditionScheme(*e, cond, DrawnBarCount(c.DataId()), [&](size_t i, bool) { Append(pos, i, 0.0f); });
}

// Both extra series are sampled at the same bars as the price, so the three lists stay equally
// long and share one index.
void FuncDrawSL(BuiltinCall& c) {
    auto* e = dynamic_cast<SLElement*>(c.Element());
    if (!e) return;
    FloatSeries cond = c.S(1), price = c.S(2), third = c.S(3), fourth = c.S(4);
    if (!cond || !price || !third || !fourth) return;
    e->direction = c.I(5);
    PositionVector& pos = FreshPositions(*e);
    e->fourth = FreshList();
    e->third = FreshList();
    FloatVector& f = *e->fourth;
    FloatVector& t = *e->third;
    ConditionScheme(*e, cond, DrawnBarCount(c.DataId()), [&](size_t i, bool) {
        Append(pos, i, ValueAt(price, i));
        f.push_back(ValueAt(fourth, i));
        t.push_back(ValueAt(third, i));
    });
}

void FuncPartLine(BuiltinCall& c) {
    auto* e = dynamic_cast<PartLineElement*>(c.Element());
    if (!e) return;
    FloatSeries cond = c.S(1), price = c.S(2);
    if (!cond || !price) return;
    PositionVector& pos = FreshPositions(*e);
    // A constant condition gives one point per bar, forming a single run. A listed one gives two
    // points per marked bar, so marks on bars 3 and 4 give bars 2, 3, 3, 4. The mode tells the two
    // layouts apart. A mark on bar 0 adds nothing, as no bar precedes it.
    ConditionScheme(*e, cond, DrawnBarCount(c.DataId()), [&](size_t i, bool listed) {
        if (!listed) {
            Append(pos, i, ValueAt(price, i));
        } else if (i >= 1) {
            // A marked bar draws the piece that ends on it.
            Append(pos, i - 1, ValueAt(price, i - 1));
            Append(pos, i, ValueAt(price, i));
        }
    });
}

// DRAWBMP and DRAWBKBMP add to the current list, which the last copy into a result set emptied.
void Bitmap(BuiltinCall& c, const FloatSeries& cond, const FloatSeries& price, BMPElement& e,
            const std::string& file) {
    e.SetMode(EM_EVERY_BAR);
    e.fileName = file;
    PositionVector& pos = CurrentPositions(e);
    // A null price is how FuncDrawBkBmp says that there is none; the positions then carry 0 as
    // their value.
    const bool background = !price;
    auto value = [&](size_t i) { return background ? 0.0f : ValueAt(price, i); };
    if (cond->size() == 1) {
        // An unmarked constant adds no bars, but the mode set above stays.
        if (!IsMarked((*cond)[0])) return;
        const size_t bars = DrawnBarCount(c.DataId());
        for (size_t i = 0; i < bars; ++i) Append(pos, i, value(i));
        return;
    }
    // A condition with a value per bar replaces the mode set at the top.
    e.SetMode(EM_LISTED);
    for (size_t i = 0; i < cond->size(); ++i)
        if (IsMarked((*cond)[i])) Append(pos, i, value(i));
}

void FuncDrawBmp(BuiltinCall& c) {
    auto* e = dynamic_cast<BMPElement*>(c.Element());
    if (!e) return;
    FloatSeries cond = c.S(1), price = c.S(2);
    // Both series need values, so the bitmap is switched off for a series without elements as well
    // as for an absent one.
    if (!HasData(cond) || !HasData(price)) {
        e->SetMode(EM_NOTHING);
        return;
    }
    e->option = c.I(4);
    Bitmap(c, cond, price, *e, c.T(3));
}

void FuncDrawBkBmp(BuiltinCall& c) {
    auto* e = dynamic_cast<BMPElement*>(c.Element());
    if (!e) return;
    FloatSeries cond = c.S(1);
    // An absent condition leaves the element as it was, while one without elements switches it
    // off.
    if (!cond) return;
    if (cond->empty()) {
        e->SetMode(EM_NOTHING);
        return;
    }
    Bitmap(c, cond, FloatSeries(), *e, c.T(2));
}

// The condition isn't spread over the chart here: with a single element it can add bar 0 and no
// other.
void FuncDrawGbk(BuiltinCall& c) {
    auto* e = dynamic_cast<GBKElement*>(c.Element());
    if (!e) return;
    FloatSeries cond = c.S(1);
    if (!HasData(cond)) {
        e->SetMode(EM_NOTHING);
        return;
    }
    e->color1 = ToColor(c.F(2));
    e->color2 = ToColor(c.F(3));
    e->SetMode(EM_LISTED);
    const int32_t direction = c.I(4);
    // Directions other than 0 and 1 fall back to 0.
    e->direction = direction == 0 || direction == 1 ? direction : 0;
    PositionVector& pos = CurrentPositions(*e);
    // An empty condition value counts as true here, unlike the mark-per-bar functions.
    for (size_t i = 0; i < cond->size(); ++i)
        if ((*cond)[i] != 0.0f) Append(pos, i, 0.0f);
}

// Lists bars one by one even for a one-element condition, which can mark only bar 0. A one-element
// price, in contrast, serves all bars, since ValueAt repeats the last element.
void FuncDrawIcon(BuiltinCall& c) {
    auto* e = dynamic_cast<IconElement*>(c.Element());
    if (!e) return;
    FloatSeries cond = c.S(1), price = c.S(2);
    if (!cond || !price) return;
    e->SetMode(EM_LISTED);
    e->icon = c.I(3);
    PositionVector& pos = FreshPositions(*e);
    // The fresh list is already in place, so a price without values leaves an element that draws
    // no icons.
    if (price->empty()) return;
    for (size_t i = 0; i < cond->size(); ++i) {
        if ((*cond)[i] == 0.0f) continue;
        float v = ValueAt(price, i);
        // A bar without a price gets no icon, whatever its condition says.
        if (!IsEmptyValue(v)) Append(pos, i, v);
    }
}

void FuncDrawLine(BuiltinCall& c) {
    auto* e = dynamic_cast<LineElement*>(c.Element());
    if (!e) return;
    FloatSeries c1 = c.S(1), p1 = c.S(2), c2 = c.S(3), p2 = c.S(4);
    if (!c1 || !p1 || !c2 || !p2) {
        e->SetMode(EM_NOTHING);
        return;
    }
    e->SetMode(EM_LISTED);
    e->extend = c.I(5);
    PositionVector& pos = FreshPositions(*e);
    // The shorter condition is continued with its last element, so a constant end condition holds
    // for all bars of a longer start condition.
    const size_t n = std::max(c1->size(), c2->size());
    // True between a start and its end. Starts met in that time are ignored, so positions come in
    // start and end pairs: starts on bars 2 and 3 with an end on bar 5 give one line from 2 to 5.
    bool open = false;
    for (size_t i = 0; i < n; ++i) {
        float start = ValueAt(p1, i);
        if (!open && IsMarked(ValueAt(c1, i)) && !IsEmptyValue(start)) {
            Append(pos, i, start);
            open = true;
        }
        float end = ValueAt(p2, i);
        // Tested after the start, so a line may open and close on the same bar; the next one can't
        // begin before the following bar.
        if (open && IsMarked(ValueAt(c2, i)) && !IsEmptyValue(end)) {
            Append(pos, i, end);
            open = false;
        }
    }
    // A start without an end draws nothing.
    if (pos.size() % 2 == 1) pos.pop_back();
}

// The first series is both the condition and the value drawn: its own number goes into the
// position, and the other two series are sampled beside it as bands.
void FuncFillRgn(BuiltinCall& c) {
    auto* e = dynamic_cast<FillRGNElement*>(c.Element());
    if (!e) return;
    FloatSeries first = c.S(1), second = c.S(2), third = c.S(3);
    if (!first || !second || !third) return;
    e->color1 = static_cast<int32_t>(c.U(4));
    e->color2 = static_cast<int32_t>(c.U(5));
    PositionVector& pos = FreshPositions(*e);
    e->band1 = FreshList();
    e->band2 = FreshList();
    FloatVector& b1 = *e->band1;
    FloatVector& b2 = *e->band2;
    auto mark = [&](size_t i, float value) {
        Append(pos, i, value);
        b1.push_back(ValueAt(second, i));
        b2.push_back(ValueAt(third, i));
    };
    if (first->size() == 1) {
        const float v = (*first)[0];
        // A constant 0 switches the fill off. In a longer series 0 is an ordinary value and is
        // drawn; only empty ones are left out.
        if (v == 0.0f) {
            e->SetMode(EM_NOTHING);
            return;
        }
        e->SetMode(EM_EVERY_BAR);
        const size_t bars = DrawnBarCount(c.DataId());
        for (size_t i = 0; i < bars; ++i) mark(i, v);
        return;
    }
    e->SetMode(EM_LISTED);
    for (size_t i = 0; i < first->size(); ++i)
        if (!IsEmptyValue((*first)[i])) mark(i, (*first)[i]);
}

void FuncDrawCircle(BuiltinCall& c) {
    auto* e = dynamic_cast<CircleElement*>(c.Element());
    if (!e) return;
    FloatSeries cond = c.S(1), price = c.S(2);
    if (!cond || !price) {
        e->SetMode(EM_NOTHING);
        return;
    }
    PositionVector& pos = FreshPositions(*e);
    e->conditions = FreshList();
    FloatVector& conditions = *e->conditions;
    if (cond->size() == 1) {
        const float v = (*cond)[0];
        if (v == 0.0f) {
            e->SetMode(EM_NOTHING);
            return;
        }
        e->SetMode(EM_EVERY_BAR);
        const size_t bars = DrawnBarCount(c.DataId());
        for (size_t i = 0; i < bars; ++i) Append(pos, i, ValueAt(price, i));
        // One entry stands for all positions here, whereas the listed case below stores one per
        // position, so a reader must look at the mode before indexing.
        conditions.push_back(v);
        return;
    }
    e->SetMode(EM_LISTED);
    for (size_t i = 0; i < cond->size(); ++i) {
        // Only empty values are dropped. A 0 is kept and stored with its position, unlike in the
        // mark-per-bar scheme.
        if (IsEmptyValue((*cond)[i])) continue;
        Append(pos, i, ValueAt(price, i));
        conditions.push_back((*cond)[i]);
    }
}

// There is no condition: each bar of the chart gets a candle. The arguments come in the order
// high, open, low, close, and a series shorter than the chart repeats its last value.
void FuncKLine(BuiltinCall& c) {
    auto* e = dynamic_cast<KLineElement*>(c.Element());
    if (!e) return;
    FloatSeries high = c.S(1), open = c.S(2), low = c.S(3), close = c.S(4);
    if (!high || !open || !low || !close) return;
    e->SetMode(EM_EVERY_BAR);
    e->flag = 0;
    PositionVector& pos = FreshPositions(*e);
    e->highs = FreshList();
    e->opens = FreshList();
    e->lows = FreshList();
    e->closes = FreshList();
    const size_t bars = DrawnBarCount(c.DataId());
    for (size_t i = 0; i < bars; ++i) {
        // Gives only the bar index; the prices are in the four parallel lists.
        Append(pos, i, 0.0f);
        e->highs->push_back(ValueAt(high, i));
        e->opens->push_back(ValueAt(open, i));
        e->lows->push_back(ValueAt(low, i));
        e->closes->push_back(ValueAt(close, i));
    }
}

// Only the latest bar decides. The emptiness test has to come first, because back() on an empty
// vector is undefined.
bool LastMarked(const FloatSeries& cond) { return !cond->empty() && IsMarked(cond->back()); }

void FuncDrawTextEx(BuiltinCall& c) {
    auto* e = dynamic_cast<TextElement*>(c.Element());
    if (!e) return;
    FloatSeries cond = c.S(1);
    if (!cond) return;
    e->alignment = c.I(4);
    // Replaced before the condition is tested, so a text whose condition has turned false leaves
    // no position behind.
    PositionVector& pos = FreshPositions(*e);
    if (!LastMarked(cond)) {
        e->SetMode(EM_NOTHING);
        return;
    }
    // Holds arguments 2 and 3 as given, not a bar index and a price, so there is at most one text.
    pos.push_back({c.F(2), c.F(3)});
    e->text = c.T(5);
}

void FuncDrawNumberEx(BuiltinCall& c) {
    auto* e = dynamic_cast<NumberElement*>(c.Element());
    if (!e) return;
    FloatSeries cond = c.S(1);
    if (!cond) return;
    // Both lists are renewed before the test, so an unmarked last bar leaves them empty and no
    // number of an earlier run survives.
    PositionVector& pos = FreshPositions(*e);
    e->numbers = FreshList();
    e->alignment = c.I(4);
    if (!LastMarked(cond)) {
        e->SetMode(EM_NOTHING);
        return;
    }
    e->SetMode(EM_EVERY_BAR);
    // One pair of coordinates and one number, whatever the bar count; the mode doesn't lead to a
    // mark per bar here.
    pos.push_back({c.F(2), c.F(3)});
    e->numbers->push_back(c.F(5));
}

// Copies four edges and a colour, with no condition, position list or change of mode.
void FuncDrawRectRel(BuiltinCall& c) {
    auto* e = dynamic_cast<RectrelElement*>(c.Element());
    if (!e) return;
    e->left = TruncToInt(c.F(1));
    e->top = TruncToInt(c.F(2));
    e->right = TruncToInt(c.F(3));
    e->bottom = TruncToInt(c.F(4));
    e->color = static_cast<int32_t>(c.U(5));
}

float ColorRgb(int32_t red, int32_t green, int32_t blue) {
    // A part outside 0 to 255 becomes 0 and isn't clamped to the nearer limit: 300 gives 0, not
    // 255.
    auto part = [](int32_t v) { return v >= 0 && v <= 255 ? v : 0; };
    // Red is the lowest byte: (255, 128, 0) gives 255 + 32768 = 33023. The largest result,
    // 16777215, is below 2^24, so a float holds each colour exactly.
    return static_cast<float>(part(red) + 256 * part(green) + 65536 * part(blue));
}

void FuncColorRgb(BuiltinCall& c) { c.ReturnNumber(ColorRgb(c.I(1), c.I(2), c.I(3))); }

// The parts are template arguments because the table takes plain function pointers: each colour
// name gets its own instance, and <0, 255, 255> returns 65280 + 16711680 = 16776960.
template <int32_t R, int32_t G, int32_t B>
void FixedColor(BuiltinCall& c) {
    c.ReturnNumber(ColorRgb(R, G, B));
}

}  // namespace

void RegisterFuncDrawing(BuiltinImplTable& t) {
    t.Set(FID_DRAWBMP, &FuncDrawBmp);
    t.Set(FID_DRAWBKBMP, &FuncDrawBkBmp);
    t.Set(FID_DRAWGBK, &FuncDrawGbk);
    t.Set(FID_DRAWICON, &FuncDrawIcon);
    t.Set(FID_DRAWLINE, &FuncDrawLine);
    t.Set(FID_DRAWNUMBER, &FuncDrawNumber);
    t.Set(FID_DRAWSL, &FuncDrawSL);
    t.Set(FID_DRAWTEXT, &FuncDrawText);
    t.Set(FID_DRAWTEXTEX, &FuncDrawTextEx);
    t.Set(FID_FILLRGN, &FuncFillRgn);
    t.Set(FID_KLINE, &FuncKLine);
    t.Set(FID_PARTLINE, &FuncPartLine);
    t.Set(FID_POLYLINE, &FuncPolyLine);
    t.Set(FID_STICKLINE, &FuncStickLine);
    t.Set(FID_VERTLINE, &FuncVertLine);
    // Both ids run the same function, which writes nothing that tells a buy from a sell.
    t.Set(FID_BUY, &FuncBuySell);
    t.Set(FID_SELL, &FuncBuySell);
    t.Set(FID_DRAWCIRCLE, &FuncDrawCircle);
    t.Set(FID_DRAWRECTREL, &FuncDrawRectRel);
    t.Set(FID_DRAWNUMBEREX, &FuncDrawNumberEx);
    t.Set(FID_COLORRGB, &FuncColorRgb);
    t.Set(FID_COLORRED, &FixedColor<255, 0, 0>);
    t.Set(FID_COLORBLUE, &FixedColor<0, 0, 255>);
    t.Set(FID_COLORBLACK, &FixedColor<0, 0, 0>);
    t.Set(FID_COLORCYAN, &FixedColor<0, 255, 255>);
    t.Set(FID_COLORGRAY, &FixedColor<128, 128, 128>);
    t.Set(FID_COLORGREEN, &FixedColor<0, 255, 0>);
    t.Set(FID_COLORMAGENTA, &FixedColor<255, 0, 255>);
    t.Set(FID_COLORWHITE, &FixedColor<255, 255, 255>);
    t.Set(FID_COLORYELLOW, &FixedColor<255, 255, 0>);
    t.Set(FID_COLOR, &FixedColor<0, 0, 0>);
    t.Set(FID_COLORBROWN, &FixedColor<0, 0, 128>);
}
