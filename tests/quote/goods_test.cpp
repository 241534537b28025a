// The instrument object: values as received, up/down colours, closing periods, decimals.
#include <gtest/gtest.h>

#include <climits>

#include "base/TimeUtil.h"
#include "quote/CGoodsNew.h"
#include "quote/GoodsFieldId.h"

namespace {

using namespace GoodsFieldId;

// One row of the colour table: value is stored under id, with prevClose as the reference if given,
// and color is what Format must return for that id.
struct ColorCase {
  const char* what;
  int16_t id;
  const char* value;
  const char* prevClose;  // null: none stored
  const char16_t* color;
};

TEST(Goods, FormatColoursCompareNumbersNotDigitStrings) {
  // The rows are chosen so that comparing digits without the point fails. 1.1 and 1.09 would
  // become 11 and 109, turning a rise into a fall, and 123456.78901 would become 12345678901,
  // above the 32-bit limit of 4294967295.
  const ColorCase cases[] = {
      {"bid above the previous close", kBid, "1.08550", "1.08543", kColorUp},
      {"bid equal to it", kBid, "1.08543", "1.08543", kColorEq},
      {"bid below it", kBid, "1.08540", "1.08543", kColorDown},
      {"fewer decimals but higher: 1.1 against 1.09", kBid, "1.1", "1.09", kColorUp},
      {"more decimals but lower: 1.09 against 1.1", kBid, "1.09", "1.1", kColorDown},
      {"same value written two ways", kAsk, "2.50", "2.5", kColorEq},
      {"reference beyond 32 bits", kBid, "123456.78902", "123456.78901", kColorUp},
      {"reference beyond 32 bits, lower", kBid, "123456.78900", "123456.78901", kColorDown},
      {"change down whatever the close", kChange, "-0.00012", "9.99999", kColorDown},
      {"change up", kChange, "0.00012", "0.1", kColorUp},
      {"change zero", kChange, "0.00000", "1.2", kColorEq},
      {"percent against zero", kChangePercent, "-1.25", nullptr, kColorDown},
      {"no previous close: price against zero", kBid, "1.5", nullptr, kColorUp},
      {"the symbol is always equal", kName, "EURUSD", "1", kColorEq},
      {"the code is always equal", kCode, "EURUSD", "1", kColorEq},
  };
  for (const ColorCase& c : cases) {
    CGoodsNew g;
    // Leaving the previous close out is different from storing a zero text: it exercises the path
    // where a price has no reference and is compared with zero.
    if (c.prevClose) g.SetValue(c.prevClose, kPrevClose);
    g.SetValue(c.value, c.id);
    const FormattedValue f = g.Format(c.id);
    EXPECT_EQ(f.color, c.color) << c.what;
    // The expected text is widened one char at a time, which is right only for ASCII, so values
    // added to the table must stay ASCII.
    EXPECT_EQ(f.text, std::u16string(c.value, c.value + std::char_traits<char>::length(c.value)))
        << c.what << ": the text is shown as received";
  }
}

TEST(Goods, AbsentFieldsReadAsNothing) {
  CGoodsNew g;
  // A new instrument has id -1 and market 255, so code that reads them before SetId must expect
  // these values.
  EXPECT_EQ(g.GetId(), -1);
  EXPECT_EQ(g.GetMarket(), 255);
  const FormattedValue f = g.Format(kBid);
  EXPECT_TRUE(f.text.empty() && f.color.empty());
  EXPECT_EQ(g.GetValue(kBid), 0.0);
  // Text and number are kept side by side: the text comes back as received even when no number can
  // be read from it.
  g.SetValue("n/a", kBid);
  EXPECT_EQ(g.GetValue(kBid), 0.0) << "a text that is not a number stores 0";
  EXPECT_EQ(g.GetText(kBid), u"n/a");
}

TEST(Goods, GroupNameIsKeptApartFromTheValues) {
  CGoodsNew g;
  // The bytes C3 A9 must become the single character U+00E9, which shows the value is decoded as
  // UTF-8 and not widened byte by byte.
  g.SetValue("M\xC3\xA9taux", kGroupName);  // UTF-8
  EXPECT_EQ(g.GetText(kGroupName), u"M\u00E9taux");
  EXPECT_EQ(g.GetValue(kGroupName), 0.0);
  EXPECT_TRUE(g.Format(kGroupName).text.empty()) << "-207 is never in the value map";
}

TEST(Goods, CodesAndWebNameAreKeptNarrowAndWide) {
  CGoodsNew g;
  g.SetValue("USOIL", kName);
  g.SetValue("XTIUSD", kCode);
  // Three bytes, E2 80 93, become the one character U+2013. Only the wide form of the web name is
  // checked, while name and code are read both ways.
  g.SetValue("US Crude \xE2\x80\x93 WTI", kWebName);
  EXPECT_EQ(g.GetName(), "USOIL");
  EXPECT_EQ(g.GetCode(), "XTIUSD");
  EXPECT_EQ(g.GetNameText(), u"USOIL");
  EXPECT_EQ(g.GetCodeText(), u"XTIUSD");
  EXPECT_EQ(g.GetWebNameText(), u"US Crude \u2013 WTI");
}

TEST(Goods, DecimalsComeFromTheAskText) {
  // The count is the number of digits after the point: four for 1.2345, none for 105, for a bare
  // trailing point or for an empty text.
  const struct {
    const char* ask;
    int decimals;
  } cases[] = {{"1.2345", 4}, {"105", 0}, {"3.", 0}, {"65432.1234567", 7}, {"", 0}};
  for (const auto& c : cases) {
    CGoodsNew g;
    g.SetValue(c.ask, kAsk);
    // The bid has two decimals and no row expects 2, so an answer taken from the bid would fail in
    // whichever row it happened.
    g.SetValue("9.99", kBid);  // the bid never decides
    EXPECT_EQ(g.GetDecimals(), c.decimals) << c.ask;
  }
  CGoodsNew none;
  EXPECT_EQ(none.GetDecimals(), 0);
}

TEST(Goods, ClosingPeriodIncludesItsStartAndExcludesItsEnd) {
  CGoodsNew g;
  EXPECT_FALSE(g.IsClosedAt(1000)) << "no periods: never closed";
  // Times 1000 to 1999 are closed and 2000 is open again. The second period checks that the search
  // goes on past the first one.
  g.closeTimes = {{1000, 2000}, {5000, 6000}};
  EXPECT_TRUE(g.IsClosedAt(1000));
  EXPECT_TRUE(g.IsClosedAt(1999));
  EXPECT_FALSE(g.IsClosedAt(2000));
  EXPECT_FALSE(g.IsClosedAt(999));
  EXPECT_TRUE(g.IsClosedAt(5500));
}

TEST(Goods, ClosedInstrumentShowsTheNoTradeColourUnlessForced) {
  CGoodsNew g;
  g.SetValue("1.08543", kPrevClose);
  g.SetValue("1.08550", kBid);
  g.SetValue("EURUSD", kName);
  // Closing periods are held in seconds, so the millisecond clock is divided by 1000. The hour
  // left in the period keeps it from ending while the test runs.
  const int64_t now = GetCurrentTimeMs() / 1000;
  g.closeTimes = {{now - 60, now + 3600}};
  EXPECT_TRUE(g.IsTradingClosed());
  EXPECT_EQ(g.Format(kBid).color, kColorNoTrade);
  // With true the closed state is ignored for the colour, and 1.08550 against 1.08543 is a rise
  // again.
  EXPECT_EQ(g.FormatEx(kBid, true).color, kColorUp);
  EXPECT_EQ(g.Format(kName).color, kColorEq) << "codes keep their colour while closed";
  EXPECT_FALSE(g.GetStatusText().empty());

  g.closeTimes = {{now - 7200, now - 3600}};
  EXPECT_FALSE(g.IsTradingClosed());
  EXPECT_TRUE(g.GetStatusText().empty());
}

TEST(Goods, IdSetsTheMarketAndCompareOrdersByMarketTypeAndId) {
  CGoodsNew a, b;
  // The expected markets match the leading part of the id: 300000002 / 100000000 is 3 and 100001 /
  // 100000000 is 0. The short form has two digits fewer, and 3000002 / 1000000 is also 3.
  a.SetId(100001);
  EXPECT_EQ(a.GetMarket(), 0);
  b.SetId(300000002);
  EXPECT_EQ(b.GetMarket(), 3);
  b.SetIdShort(3000002);
  EXPECT_EQ(b.GetMarket(), 3);

  // Neither instrument has a bid, so comparing by kBid falls through to type and id. The sign
  // follows the direction: 1 becomes -1 when the direction is -1.
  CGoodsNew x, y;
  x.SetId(100002);
  y.SetId(100001);
  EXPECT_EQ(x.Compare(y, kBid, 0), 1) << "direction 0 counts as 1";
  EXPECT_EQ(x.Compare(y, kBid, -1), -1);
  EXPECT_EQ(y.Compare(x, kBid, 1), -1);
  EXPECT_EQ(x.Compare(x, kBid, 1), 0);
  y.SetType(2);
  EXPECT_EQ(x.Compare(y, kBid, 1), -1) << "the group type weighs more than the id";
}

TEST(Goods, ResetClearsOnlyTheFavouriteMark) {
  CGoodsNew g;
  // 0x101 keeps 0x01 in its low byte and counts as a favourite; 0x100 further down keeps 0x00 and
  // does not.
  g.SetFavorite(0x101);
  EXPECT_TRUE(g.IsFavorite()) << "the low byte is kept";
  g.SetValue("1.1", kBid);
  g.Reset();
  EXPECT_FALSE(g.IsFavorite());
  EXPECT_EQ(g.GetText(kBid), u"1.1");
  g.SetFavorite(0x100);
  EXPECT_FALSE(g.IsFavorite()) << "only the low byte counts";
}

}  // namespace
