// Raw JSON records of paged lists: arrival order kept, refreshed records replaced in place, and
// tolerant getters that keep a price's fraction.
#include <gtest/gtest.h>

#include "base/JsonUtil.h"
#include "trade/JsonRecordList.h"

namespace {

// Builds records from literal JSON and reads them back by row, by id and by key; a row or id that
// isn't there makes the lookup return false, while an unusable field reads as empty text or zero.
TEST(JsonRecordList, RefreshedIdsKeepTheirPlace) {
  JsonRecordList list;
  // Three entries but two ids: 7 takes row 0, 5 takes row 1, and the last entry overwrites row 0,
  // so its v goes from 1 to 3.
  list.Merge({{7, ParseJson(R"({"v":1})")}, {5, ParseJson(R"({"v":2})")}, {7, ParseJson(R"({"v":3})")}});
  EXPECT_EQ(list.Count(), 2);
  JsonRecord r;
  ASSERT_TRUE(list.GetAt(0, r));
  EXPECT_EQ(r.id, 7);
  EXPECT_EQ(r.GetInt64("v"), 3) << "the later record of id 7 replaces the first in its row";
  ASSERT_TRUE(list.GetAt(1, r));
  EXPECT_EQ(r.id, 5);
  EXPECT_FALSE(list.GetAt(2, r)) << "an index equal to the count is outside";
  EXPECT_FALSE(list.Find(9, r));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.GetAt(0, r));
}

TEST(JsonRecordList, GettersTolerateEveryKind) {
  JsonRecord r{1, ParseJson(R"({"n":12,"f":12.5,"s":"42","neg":-3,"big":18446744073709551615,
                                "junk":"abc","arr":[1],"t":true,"price":"1.0875"})")};
  // Each key is read by all three getters. A fraction is not truncated to an integer: 12.5 and
  // "1.0875" both give 0 from GetInt64.
  struct Case {
    const char* name;
    const char16_t* text;
    int64_t i64;
    double d;
  } cases[] = {
      {"n", u"12", 12, 12.0},     {"f", u"", 0, 12.5},          {"s", u"42", 42, 42.0},
      {"neg", u"-3", -3, -3.0},   {"junk", u"abc", 0, 0.0},     {"arr", u"", 0, 0.0},
      {"missing", u"", 0, 0.0},   {"t", u"", 0, 0.0},           {"price", u"1.0875", 0, 1.0875},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r.GetString(c.name), c.text) << c.name;
    EXPECT_EQ(r.GetInt64(c.name), c.i64) << c.name;
    EXPECT_DOUBLE_EQ(r.GetDouble(c.name), c.d) << c.name << ": fractions are kept";
  }
  EXPECT_EQ(r.GetUInt64("big"), 18446744073709551615ull);
  // The digits must be exact; passing through a double would round them up to
  // 18446744073709551616.
  EXPECT_EQ(r.GetString("big"), u"18446744073709551615");
  EXPECT_EQ(r.GetInt64("big"), 0) << "beyond the signed range: no value";
}

}  // namespace
