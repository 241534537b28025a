/*
 * Tests the drawing elements a formula call produces: the kind found for a name, the factory that
 * builds an element from the output attributes, and what an element adds to a chart's value range.
 * Copying between elements hands the positions and series over, so an element can be copied
 * usefully only once.
 */
#include <memory>

#include "TestBars.h"
#include "formula/runtime/PaintingElement.h"

namespace {

// Kind 33 stands for no element, as the last check shows. MA gets it, and so does drawtext in
// lower case, although DRAWTEXT makes an element in the factory test: the case of the name
// matters.
TEST(PaintingElement, KindsByName) {
    struct {
        const char* name;
        int kind;
    } cases[] = {{"DRAWTEXTEX", 23}, {"DRAWTEXT_FIX", 23}, {"DRAWNUMBEREX", 36},
                 {"DRAWNUMBER_FIX", 36}, {"BUY", 31}, {"DRAWBUY", 31}, {"SELL", 32},
                 {"drawtext", 33}, {"MA", 33}, {"DRAWRECTREL", 35}};
    for (const auto& c : cases) EXPECT_EQ(GetPaintingElementKind(c.name), c.kind) << c.name;
    EXPECT_EQ(CreatePaintingElement(33), nullptr);
}

TEST(PaintingElement, CopyIsATakeOverSoTheSecondCopyIsEmpty) {
    NumberElement src(PEK_DRAWNUMBER);
    src.GetPositions()->push_back({2, 5});
    src.numbers = Series({5});
    src.SetMode(EM_EVERY_BAR);
    NumberElement first(PEK_DRAWNUMBEREX), second(PEK_DRAWNUMBER);
    ASSERT_EQ(first.CopyFrom(&src), 1);
    EXPECT_EQ(first.GetKind(), PEK_DRAWNUMBEREX) << "the target keeps the kind it was made for";
    EXPECT_EQ(first.GetPositions()->size(), 1u);
    EXPECT_EQ(first.GetMode(), EM_EVERY_BAR);
    EXPECT_TRUE(SeriesEq(first.numbers, {5}));
    // The copy still reports success although the first one has already taken everything.
    ASSERT_EQ(second.CopyFrom(&src), 1);
    EXPECT_TRUE(second.GetPositions()->empty());
    EXPECT_FALSE(second.numbers);
}

TEST(PaintingElement, CopyRefusesOtherKinds) {
    // Buy and sell are one class, but the direction given at construction keeps them from copying
    // each other.
    BuySellElement buy(true), sell(false);
    EXPECT_EQ(buy.CopyFrom(&sell), 0);
    EXPECT_EQ(sell.CopyFrom(&buy), 0);
    EXPECT_EQ(buy.CopyFrom(nullptr), 0);
    PointDotLineElement dots;
    LineElement line;
    EXPECT_EQ(dots.CopyFrom(&line), 0);
}

TEST(PaintingElement, FactoryFiltersLineStylesAndPixelOffset) {
    OutputAttributes attrs;
    attrs.style = 5;
    attrs.color = 0xFF;
    attrs.pixelOffset = 4;
    std::unique_ptr<IPaintingElement> dashed(CreatePaintingElementForCall("DRAWLINE", &attrs));
    EXPECT_EQ(static_cast<LineElement*>(dashed.get())->style, 5);
    EXPECT_EQ(static_cast<LineElement*>(dashed.get())->color, 0xFF);
    // Style 5 passes through unchanged, while 9 falls back to 1 for this element.
    attrs.style = 9;
    std::unique_ptr<IPaintingElement> dots(CreatePaintingElementForCall("DRAWLINE", &attrs));
    EXPECT_EQ(static_cast<LineElement*>(dots.get())->style, 1);
    std::unique_ptr<IPaintingElement> text(CreatePaintingElementForCall("DRAWTEXT", &attrs));
    std::unique_ptr<IPaintingElement> fixed(CreatePaintingElementForCall("DRAWTEXT_FIX", &attrs));
    EXPECT_EQ(static_cast<TextElement*>(text.get())->pixelOffset, 4);
    // The _FIX variant ignores the pixel offset that DRAWTEXT takes from the same attributes.
    EXPECT_EQ(static_cast<TextElement*>(fixed.get())->pixelOffset, 0);
    EXPECT_EQ(CreatePaintingElementForCall("MA", &attrs), nullptr);
    // Without attributes the element keeps its default color.
    std::unique_ptr<IPaintingElement> plain(CreatePaintingElementForCall("STICKLINE", nullptr));
    EXPECT_EQ(static_cast<StickLineElement*>(plain.get())->color, 0xFFFFFF);
}

TEST(PaintingElement, ValueRangeUsesThePositionsBar) {
    TextElement text(PEK_DRAWTEXT);
    // Listed positions: the third one sits at bar 9, outside the asked range.
    *text.GetPositions() = {{1, 4}, {3, 2}, {9, 100}};
    // Both start at 50, above the prices in range, and end at 4 and 2: the incoming values are
    // replaced, not widened. The 100 at bar 9 has no say.
    float max = 50, min = 50;
    text.GetMinMax(0, 5, max, min);
    EXPECT_EQ(max, 4);
    EXPECT_EQ(min, 2);

    BMPElement background(PEK_DRAWBKBMP), bitmap(PEK_DRAWBMP);
    *background.GetPositions() = {{0, 7}};
    *bitmap.GetPositions() = {{0, 7}};
    // Both have a position at bar 0 with price 7, but the background leaves the range empty and
    // only the bitmap adds its price.
    max = min = E;
    background.GetMinMax(0, 5, max, min);
    EXPECT_TRUE(IsEmptyValue(max));
    bitmap.GetMinMax(0, 5, max, min);
    EXPECT_EQ(max, 7);

    text.SetMode(EM_NOTHING);
    max = min = 3;
    text.GetMinMax(0, 5, max, min);
    EXPECT_TRUE(IsEmptyValue(max)) << "mode 16 resets and adds nothing";
}

}  // namespace
