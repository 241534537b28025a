// Drawing built-ins fill their statement's painting element; colour functions return numbers.
#include <memory>

#include "FuncsCall.h"
#include "formula/lang/FunctionIds.h"

namespace {

using Pos = std::vector<std::pair<float, float>>;

// Flattens an element's positions into (bar, value) pairs in stored order, so comparing the result
// with a Pos literal checks the count, the order and the exact float values at once. No tolerance
// is applied.
Pos PairsOf(IPaintingElement& e) {
    Pos out;
    for (const tagElementPosition& p : Positions(e)) out.emplace_back(p.bar, p.value);
    return out;
}

// T has to be the class that CreatePaintingElement builds for kind. On a mismatch the cast gives
// null, and the test bodies use the pointer without checking it. The caller owns the element, and
// many tests pass the same one to several calls to see what a later call replaces or keeps.
template <typename T>
std::unique_ptr<T> Make(int32_t kind) {
    return std::unique_ptr<T>(dynamic_cast<T*>(CreatePaintingElement(kind)));
}

// Binds five bars before each test and releases the binding afterwards. The set is a member, so it
// still exists when TearDown releases the id; a local in SetUp would be gone before the test body
// ran.
class FuncsDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        set = MakeSet({10, 11, 12, 13, 14});  // five bars; low = close - 2
        id = BindBarsAs(set, 17, "DRAW", 0);
    }
    void TearDown() override { ReleaseDataProvider(id); }
    CKLineSet set;
    int32_t id = -1;
};

// A condition with a single value stands for the whole chart: true gives a position on all five
// bars, false gives none.
TEST_F(FuncsDrawing, BuyMarksEveryBarOrNoneForConstantConditions) {
    auto e = Make<BuySellElement>(PEK_BUY);
    CallFunc(FID_BUY, id, {Ser({1}), Ser({10, 11, 12, 13, 14})}, e.get());
    EXPECT_EQ(e->GetMode(), EM_EVERY_BAR);
    EXPECT_EQ(PairsOf(*e), (Pos{{0, 10}, {1, 11}, {2, 12}, {3, 13}, {4, 14}}));

    CallFunc(FID_BUY, id, {Ser({0}), Ser({10, 11, 12, 13, 14})}, e.get());
    // The same element held five positions from the call before, so the empty list also shows that
    // a false condition clears old results.
    EXPECT_EQ(e->GetMode(), EM_NOTHING);
    EXPECT_TRUE(PairsOf(*e).empty());

    // A constant empty condition counts as true.
    CallFunc(FID_BUY, id, {Ser({E}), Ser({7})}, e.get());
    EXPECT_EQ(e->GetMode(), EM_EVERY_BAR);
    // The price has one value, yet five positions are expected: their number comes from the bound
    // bars, not from the length of the arguments.
    EXPECT_EQ(PairsOf(*e).size(), 5u);
}

TEST_F(FuncsDrawing, ConditionSeriesListsTrueBarsAndSkipsEmptyOnes) {
    auto buy = Make<BuySellElement>(PEK_SELL);
    // The condition is empty at bar 4 and that bar is left out, although a constant empty
    // condition counts as true for BUY. Bars 1 and 3 remain, with prices 9 and 11.
    CallFunc(FID_SELL, id, {Ser({0, 1, 0, 1, E}), Ser({8, 9, 10, 11, 12})}, buy.get());
    EXPECT_EQ(buy->GetMode(), EM_LISTED);
    EXPECT_EQ(PairsOf(*buy), (Pos{{1, 9}, {3, 11}}));

    // Price shorter than the condition: later bars take its last value.
    CallFunc(FID_BUY, id, {Ser({0, 1, 0, 1, 1}), Ser({8, 9})}, buy.get());
    // Bars 3 and 4 lie beyond the two prices and repeat 9. The element was created as PEK_SELL but
    // is filled by BUY as well, since both work on a BuySellElement.
    EXPECT_EQ(PairsOf(*buy), (Pos{{1, 9}, {3, 9}, {4, 9}}));

    // DRAWGBK and DRAWICON treat an empty condition value as true.
    auto gbk = Make<GBKElement>(PEK_DRAWGBK);
    CallFunc(FID_DRAWGBK, id, {Ser({0, E, 1}), Num(255), Num(65280), Num(7)}, gbk.get());
    EXPECT_EQ(gbk->GetMode(), EM_LISTED);
    // DRAWGBK has no price argument, so the value of each listed position is 0.
    EXPECT_EQ(PairsOf(*gbk), (Pos{{1, 0}, {2, 0}}));
    EXPECT_EQ(gbk->color1, 255);
    EXPECT_EQ(gbk->color2, 65280);
    EXPECT_EQ(gbk->direction, 0) << "a direction other than 0 or 1 becomes 0";

    auto icon = Make<IconElement>(PEK_DRAWICON);
    CallFunc(FID_DRAWICON, id, {Ser({0, E, 1, 1}), Ser({5, 6, E, 8}), Num(3)}, icon.get());
    EXPECT_EQ(icon->GetMode(), EM_LISTED);
    // Bar 0 fails the condition, bar 1 passes on its empty one, and bar 2 passes the condition but
    // has no price. That leaves bars 1 and 3.
    EXPECT_EQ(PairsOf(*icon), (Pos{{1, 6}, {3, 8}})) << "an empty price is skipped";
    EXPECT_EQ(icon->icon, 3);
}

TEST_F(FuncsDrawing, AbsentArgumentsAndMissingElement) {
    auto buy = Make<BuySellElement>(PEK_BUY);
    // Set to another mode first, so that EM_NOTHING below can only come from the call.
    buy->SetMode(EM_LISTED);
    CallFunc(FID_BUY, id, {NoSeries(), Ser({1})}, buy.get());
    EXPECT_EQ(buy->GetMode(), EM_NOTHING);

    auto poly = Make<PolyLineElement>(PEK_POLYLINE);
    CallFunc(FID_POLYLINE, id, {Ser({1, 1}), Ser({4, 5})}, poly.get());
    // Unlike BUY, POLYLINE with an absent series does not reset the element. The two points of the
    // previous call must survive.
    CallFunc(FID_POLYLINE, id, {Ser({1}), NoSeries()}, poly.get());
    EXPECT_EQ(poly->GetMode(), EM_LISTED) << "POLYLINE leaves the element as it was";
    EXPECT_EQ(PairsOf(*poly), (Pos{{0, 4}, {1, 5}}));

    // No element: nothing happens and nothing breaks.
    for (int32_t fid : {FID_BUY, FID_DRAWTEXT, FID_DRAWLINE, FID_KLINE, FID_DRAWRECTREL})
        EXPECT_EQ(CallFunc(fid, id, {Ser({1}), Ser({1}), Ser({1}), Ser({1}), Num(1)}).GetType(),
                  PZ_EMPTY);
    // An element of another kind is not touched.
    auto text = Make<TextElement>(PEK_DRAWTEXT);
    // BUY receives a TextElement, which it cannot fill. The condition is true, so the list would
    // not stay empty if the kind were ignored.
    CallFunc(FID_BUY, id, {Ser({1}), Ser({1})}, text.get());
    EXPECT_TRUE(PairsOf(*text).empty());
}

TEST_F(FuncsDrawing, DrawLinePairsStartsWithEndsAndDropsAnOpenStart) {
    auto e = Make<LineElement>(PEK_DRAWLINE);
    // The arguments are start condition, start price, end condition, end price and extend. Bar 2
    // opens a segment at 3 and bar 3 closes it at 40; the start at bar 4 finds no later end and is
    // dropped. Starts and ends alternate in the position list, so its length stays even.
    CallFunc(FID_DRAWLINE, id,
             {Ser({0, 0, 1, 0, 1}), Ser({1, 2, 3, 4, 5}), Ser({0, 0, 0, 1, 0}),
              Ser({10, 20, 30, 40, 50}), Num(1)},
             e.get());
    EXPECT_EQ(e->GetMode(), EM_LISTED);
    EXPECT_EQ(e->extend, 1);
    EXPECT_EQ(PairsOf(*e), (Pos{{2, 3}, {3, 40}}));

    // A segment may start and end on the same bar.
    CallFunc(FID_DRAWLINE, id, {Ser({1, 0}), Ser({1, 2}), Ser({1, 0}), Ser({9, 9}), Num(0)},
             e.get());
    EXPECT_EQ(PairsOf(*e), (Pos{{0, 1}, {0, 9}}));

    // Without an end condition no segment can be completed, and the mode drops to EM_NOTHING.
    CallFunc(FID_DRAWLINE, id, {Ser({1}), Ser({1}), NoSeries(), Ser({1}), Num(0)}, e.get());
    EXPECT_EQ(e->GetMode(), EM_NOTHING);
}

TEST_F(FuncsDrawing, StickLineWidthFilledAndSecondPrices) {
    auto e = Make<StickLineElement>(PEK_STICKLINE);
    // A negative width becomes 0. The last argument works in reverse: 1 gives filled 0, and the 0
    // in the next call gives filled 1.
    CallFunc(FID_STICKLINE, id, {Ser({0, 1, 1}), Ser({1, 2, 3}), Ser({5, 6, 7}), Num(-3), Num(1)},
             e.get());
    EXPECT_EQ(e->width, 0);
    EXPECT_EQ(e->filled, 0);
    EXPECT_EQ(PairsOf(*e), (Pos{{1, 2}, {2, 3}}));
    ASSERT_TRUE(e->secondPrices);
    // The second prices run parallel to the positions: bars 1 and 2 are listed, so entry 0 is 6
    // and entry 1 is 7, and the 5 of bar 0 is not stored.
    EXPECT_EQ(*e->secondPrices, (FloatVector{6, 7}));

    CallFunc(FID_STICKLINE, id, {Ser({1}), Ser({1}), Ser({2}), Num(4), Num(0)}, e.get());
    EXPECT_EQ(e->width, 4);
    EXPECT_EQ(e->filled, 1);
    EXPECT_EQ(e->GetMode(), EM_EVERY_BAR);
    EXPECT_EQ(e->secondPrices->size(), 5u) << "fresh lists, one entry per bar";
}

TEST_F(FuncsDrawing, TextNumbersAndVerticalLines) {
    auto text = Make<TextElement>(PEK_DRAWTEXT);
    CallFunc(FID_DRAWTEXT, id, {Ser({0}), Ser({1}), Text("hi")}, text.get());
    EXPECT_EQ(text->GetMode(), EM_NOTHING);
    EXPECT_EQ(text->text, "hi") << "the text is set even when the condition is false";

    auto number = Make<NumberElement>(PEK_DRAWNUMBER);
    CallFunc(FID_DRAWNUMBER, id, {Ser({1, 0, 1}), Ser({4, 5, 6}), Ser({7, 8, 9}), Num(2)},
             number.get());
    EXPECT_EQ(number->digits, 2);
    EXPECT_EQ(PairsOf(*number), (Pos{{0, 4}, {2, 6}}));
    // The numbers follow the listed bars, not all bars: bars 0 and 2 give 7 and 9, and index 1
    // belongs to bar 2.
    EXPECT_EQ(*number->numbers, (FloatVector{7, 9}));

    auto vert = Make<VertLineElement>(PEK_VERTLINE);
    CallFunc(FID_VERTLINE, id, {Ser({0, 1, 0, 1})}, vert.get());
    EXPECT_EQ(PairsOf(*vert), (Pos{{1, 0}, {3, 0}}));
}

TEST_F(FuncsDrawing, FixedPositionTextAndNumber) {
    auto text = Make<TextElement>(PEK_DRAWTEXTEX);
    text->SetMode(EM_LISTED);
    // The position is the given pair of coordinates, not a bar and its price, so there is one
    // entry however long the condition is. A condition of 0 then 1 draws, while 1 then empty does
    // not, so a true first value is not enough.
    CallFunc(FID_DRAWTEXTEX, id, {Ser({0, 1}), Num(0.25f), Num(0.5f), Num(1), Text("top")},
             text.get());
    EXPECT_EQ(PairsOf(*text), (Pos{{0.25f, 0.5f}}));
    EXPECT_EQ(text->text, "top");
    EXPECT_EQ(text->alignment, 1);
    EXPECT_EQ(text->GetMode(), EM_LISTED) << "the mode is left as it was";

    CallFunc(FID_DRAWTEXTEX, id, {Ser({1, E}), Num(0.1f), Num(0.1f), Num(0), Text("other")},
             text.get());
    EXPECT_EQ(text->GetMode(), EM_NOTHING);
    EXPECT_TRUE(PairsOf(*text).empty());
    EXPECT_EQ(text->text, "top") << "a false condition keeps the previous text";

    auto number = Make<NumberElement>(PEK_DRAWNUMBEREX);
    CallFunc(FID_DRAWNUMBEREX, id, {Ser({1}), Num(3), Num(4), Num(2), Num(42)}, number.get());
    // DRAWNUMBEREX does set the mode, unlike DRAWTEXTEX, and reports EM_EVERY_BAR although it
    // stores a single position and a single number.
    EXPECT_EQ(number->GetMode(), EM_EVERY_BAR);
    EXPECT_EQ(PairsOf(*number), (Pos{{3, 4}}));
    EXPECT_EQ(*number->numbers, (FloatVector{42}));
    CallFunc(FID_DRAWNUMBEREX, id, {Ser({0}), Num(3), Num(4), Num(2), Num(42)}, number.get());
    EXPECT_EQ(number->GetMode(), EM_NOTHING);
    EXPECT_TRUE(number->numbers->empty());
}

TEST_F(FuncsDrawing, BandsCirclesCandlesAndRectangles) {
    auto band = Make<FillRGNElement>(PEK_FILLRGN);
    // FILLRGN stores the condition itself as the position value, hence the pairs (0, 1) and (2,
    // 0). The bands are kept beside it for the listed bars only, and the one-value band repeats
    // its 8 for both.
    CallFunc(FID_FILLRGN, id, {Ser({1, E, 0}), Ser({5, 6, 7}), Ser({8}), Num(255), Num(16711680)},
             band.get());
    EXPECT_EQ(band->GetMode(), EM_LISTED);
    EXPECT_EQ(PairsOf(*band), (Pos{{0, 1}, {2, 0}})) << "0 is drawn, empty is not";
    EXPECT_EQ(*band->band1, (FloatVector{5, 7}));
    EXPECT_EQ(*band->band2, (FloatVector{8, 8}));
    EXPECT_EQ(band->color1, 255);
    EXPECT_EQ(band->color2, 16711680);
    // A constant 0 draws nothing, whereas a 0 inside a longer condition series is listed as above.
    CallFunc(FID_FILLRGN, id, {Ser({0}), Ser({5}), Ser({8}), Num(1), Num(2)}, band.get());
    EXPECT_EQ(band->GetMode(), EM_NOTHING);

    auto circle = Make<CircleElement>(PEK_DRAWCIRCLE);
    CallFunc(FID_DRAWCIRCLE, id, {Ser({3}), Ser({1, 2})}, circle.get());
    EXPECT_EQ(circle->GetMode(), EM_EVERY_BAR);
    EXPECT_EQ(PairsOf(*circle).size(), 5u);
    EXPECT_EQ(*circle->conditions, (FloatVector{3})) << "the one value, once";
    // A per-bar condition is stored once for each listed bar, so entry 1 is the 2 of bar 2. The
    // empty bar 1 leaves no entry in either list.
    CallFunc(FID_DRAWCIRCLE, id, {Ser({0, E, 2}), Ser({1, 2, 3})}, circle.get());
    EXPECT_EQ(PairsOf(*circle), (Pos{{0, 1}, {2, 3}}));
    EXPECT_EQ(*circle->conditions, (FloatVector{0, 2}));

    auto kline = Make<KLineElement>(PEK_KLINE);
    // The first argument lands in highs and the second in opens. The single high of 9 is spread
    // over all five bars, where DRAWCIRCLE keeps a constant condition only once.
    CallFunc(FID_KLINE, id, {Ser({9}), Ser({1, 2, 3, 4, 5}), Ser({0}), Ser({7})}, kline.get());
    EXPECT_EQ(kline->GetMode(), EM_EVERY_BAR);
    EXPECT_EQ(PairsOf(*kline).size(), 5u);
    EXPECT_EQ(*kline->opens, (FloatVector{1, 2, 3, 4, 5}));
    EXPECT_EQ(*kline->highs, (FloatVector{9, 9, 9, 9, 9}));

    auto rect = Make<RectrelElement>(PEK_DRAWRECTREL);
    CallFunc(FID_DRAWRECTREL, id, {Num(1.9f), Num(2), Num(300.5f), Num(400), Num(255)}, rect.get());
    // Fractions are cut off, not rounded: 1.9 gives 1.
    EXPECT_EQ(rect->left, 1);
    EXPECT_EQ(rect->right, 300);
    EXPECT_EQ(rect->bottom, 400);
    EXPECT_EQ(rect->color, 255);
}

TEST_F(FuncsDrawing, BitmapsAppendToTheCurrentList) {
    auto bmp = Make<BMPElement>(PEK_DRAWBMP);
    CallFunc(FID_DRAWBMP, id, {Ser({0, 1, 1}), Ser({4, 5, 6}), Text("a.bmp"), Num(2)}, bmp.get());
    EXPECT_EQ(bmp->GetMode(), EM_LISTED);
    EXPECT_EQ(bmp->fileName, "a.bmp");
    EXPECT_EQ(bmp->option, 2);
    EXPECT_EQ(PairsOf(*bmp), (Pos{{1, 5}, {2, 6}}));
    // Without a copy into a result set in between, a second run adds to the list.
    CallFunc(FID_DRAWBMP, id, {Ser({0, 0, 1}), Ser({4, 5, 6}), Text("a.bmp"), Num(2)}, bmp.get());
    // Two positions from the first run plus one from the second. The other drawing calls tested
    // here with a reused element replace their list or leave it alone.
    EXPECT_EQ(PairsOf(*bmp).size(), 3u);

    auto bk = Make<BMPElement>(PEK_DRAWBKBMP);
    CallFunc(FID_DRAWBKBMP, id, {Ser({1}), Text("bg.bmp")}, bk.get());
    EXPECT_EQ(bk->GetMode(), EM_EVERY_BAR);
    EXPECT_EQ(PairsOf(*bk), (Pos{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}));
    // The element made for DRAWBKBMP is also accepted by DRAWBMP, whose absent price series then
    // sets EM_NOTHING.
    CallFunc(FID_DRAWBMP, id, {Ser({1}), NoSeries(), Text("x"), Num(0)}, bk.get());
    EXPECT_EQ(bk->GetMode(), EM_NOTHING);
}

TEST(FuncsColors, RgbAndNames) {
    // Red is the lowest byte: 255 + 128 * 256 = 33023. A channel outside 0 to 255 counts as 0 and
    // is not clamped, so 300 gives 0 and -1 with two full channels gives 65280 + 16711680 =
    // 16776960. An empty channel is 0 too.
    const struct {
        std::vector<CPZVariant> args;
        float expected;
    } rgb[] = {
        {{Num(300), Num(0), Num(0)}, 0},
        {{Num(255), Num(128), Num(0)}, 33023},
        {{Num(-1), Num(255), Num(255)}, 16776960},
        {{Num(E), Num(0), Num(1)}, 65536},
    };
    for (const auto& c : rgb) EXPECT_FLOAT_EQ(CallFunc(FID_COLORRGB, 0, c.args).ToNumber(), c.expected);

    // The constants use the same byte order, red lowest. All of them fit in 24 bits, which a float
    // holds exactly.
    const struct {
        int32_t id;
        float value;
    } names[] = {{FID_COLORRED, 0x0000FF},   {FID_COLORBLUE, 0xFF0000},  {FID_COLORBLACK, 0},
                 {FID_COLORCYAN, 0xFFFF00},  {FID_COLORGRAY, 0x808080},  {FID_COLORGREEN, 0x00FF00},
                 {FID_COLORMAGENTA, 0xFF00FF}, {FID_COLORWHITE, 0xFFFFFF}, {FID_COLORYELLOW, 0x00FFFF},
                 {FID_COLOR, 0},             {FID_COLORBROWN, 0x800000}};
    for (const auto& n : names) {
        CPZVariant r = CallFunc(n.id, 0);
        EXPECT_EQ(r.GetType(), PZ_NUMBER);
        EXPECT_FLOAT_EQ(r.ToNumber(), n.value) << "id " << n.id;
    }
}

}  // namespace
