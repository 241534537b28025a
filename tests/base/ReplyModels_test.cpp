/*
 * Checks how ReadModel fills record structs from JSON text or from a parsed value. Number fields
 * take a JSON number or a text holding one, while text fields take text only. Absent keys leave a
 * field as it was and unknown keys are skipped, but a value its field cannot hold makes the read
 * fail. Lists and nested records follow the same rules, and ReadModelOrThrow reports a failure as
 * a ModelReadError.
 */
#include "base/ReplyModels.h"

#include <gtest/gtest.h>

#include "base/JsonUtil.h"

namespace {

TEST(ReplyModels, PositionReadsNumbersFromTextAndJson) {
  PositionHoldModelV2 p;
  std::string error;
  // 9007199254740993 is 2^53 + 1, which a double cannot hold: a detour through one would give
  // ...992. newServerField shows that a key the struct does not know does no harm, whatever its
  // type.
  ASSERT_TRUE(ReadModel(std::string(R"({"orderId":"9007199254740993","productId":"12",
      "createTime":1700000000000,"isJuan":1,"minMovePoint":"0.01","calculatePoint":0.5,
      "stopPlRange":["1","2"],"type":"1","newServerField":{"x":[1,2]}})"), &p, &error))
      << error;
  EXPECT_EQ(p.orderId, 9007199254740993LL);
  EXPECT_EQ(p.productId, "12");
  EXPECT_EQ(p.createTime, 1700000000000LL);
  EXPECT_EQ(p.isJuan, 1);
  EXPECT_FLOAT_EQ(p.minMovePoint, 0.01f);
  EXPECT_FLOAT_EQ(p.calculatePoint, 0.5f);
  EXPECT_EQ(p.stopPlRange, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(p.type, "1");
  EXPECT_EQ(p.code, "");  // absent: initial value kept
}

TEST(ReplyModels, ValueItsFieldCannotTakeIsAnError) {
  struct Case { const char* json; const char* why; };
  // Each row holds one bad value, and the read must fail as a whole, also when the fault lies in
  // an element of a list.
  const Case cases[] = {
      {R"({"isClosed":1,"margin":2.5})", "number for a text field"},
      {R"({"isClosed":"x"})", "text that is no number"},
      {R"({"isClosed":"1 "})", "trailing blank"},
      {R"({"isClosed":3000000000})", "beyond 32 bits"},
      {R"({"isClosed":1.5})", "fraction for an integer"},
      {R"({"minMovePoint":"0.1x"})", "junk after a real"},
      {R"({"specs":{}})", "object for a list"},
      {R"({"specs":[{"id":5}]})", "bad element"},
      {R"({"code":null})", "null for text"},
      {R"([1,2])", "not an object"},
  };
  for (const auto& c : cases) {
    // A new record for each row, so nothing read from one case carries over to the next.
    TradeProduct p;
    EXPECT_FALSE(ReadModel(std::string(c.json), &p)) << c.why;
  }
  // Fields read before the bad one are kept.
  TradeProduct p;
  std::string error;
  // isClosed is read before margin, so it holds 1 although the call fails: a false result does not
  // mean an untouched record. The error text names the key at fault.
  EXPECT_FALSE(ReadModel(ParseJson(R"({"isClosed":1,"margin":2.5})"), &p, &error));
  EXPECT_EQ(p.isClosed, 1);
  EXPECT_NE(error.find("margin"), std::string::npos);
  EXPECT_THROW(ReadModelOrThrow(ParseJson(R"({"margin":1})"), &p), ModelReadError);
}

TEST(ReplyModels, ListsAndUnsignedRanges) {
  TradeSymbol s;
  ASSERT_TRUE(ReadModel(std::string(R"({"code":"EURUSD","reverse":"1",
      "closeTimes":[{"start":"1700000000000","end":1700003600000}],"extra":true})"), &s));
  // Stops the test before the index below could reach past an empty list.
  ASSERT_EQ(s.closeTimes.size(), 1u);
  EXPECT_EQ(s.closeTimes[0].start, 1700000000000ULL);
  EXPECT_EQ(s.closeTimes[0].end, 1700003600000ULL);
  EXPECT_EQ(s.reverse, 1);
  // Negative values are refused for unsigned fields both as number and as text, although
  // StringToUint would wrap "-5" to a large value.
  TimeRange r;
  EXPECT_FALSE(ReadModel(std::string(R"({"start":-1})"), &r));
  EXPECT_FALSE(ReadModel(std::string(R"({"start":"-5"})"), &r));

  TradeProduct p;
  ASSERT_TRUE(ReadModel(std::string(R"({"specs":[],"isClosed":0})"), &p));
  EXPECT_TRUE(p.specs.empty());
  PositionHoldList list;
  // No holdList key: the read still succeeds and the list stays empty.
  ASSERT_TRUE(ReadModel(std::string(R"({"equity":"100.5","marginRatioWarn":"30"})"), &list));
  EXPECT_TRUE(list.holdList.empty());
  EXPECT_EQ(list.equity, "100.5");
  EXPECT_EQ(list.marginRatioWarn, 30);
  // Elements are read by the same rules as single records, so orderId may be a number in one and
  // text in the next.
  ASSERT_TRUE(ReadModel(std::string(R"({"holdList":[{"orderId":1},{"orderId":"2"}]})"), &list));
  ASSERT_EQ(list.holdList.size(), 2u);
  EXPECT_EQ(list.holdList[1].orderId, 2);
}

TEST(ReplyModels, EveryRecordReadsItsKeys) {
  TradeAccount a;
  ASSERT_TRUE(ReadModel(std::string(R"({"freeMargin":"1","quickMargin":"2","voucherAmount":"3"})"), &a));
  EXPECT_EQ(a.quickMargin, "2");
  EntrustHoldModel e;
  ASSERT_TRUE(ReadModel(std::string(R"({"productId":"77","orderNumber":3,"calculatePoint":"0.001"})"), &e));
  // productId is a number in this record but text in PositionHoldModelV2, so the two cannot be
  // swapped without converting.
  EXPECT_EQ(e.productId, 77);
  EXPECT_EQ(e.orderNumber, 3);
  EXPECT_DOUBLE_EQ(e.calculatePoint, 0.001);
  PositionHoldModelQuick q;
  // The key is matched as spelled here, "currectPrice"; another spelling would count as unknown
  // and leave the field empty without an error.
  ASSERT_TRUE(ReadModel(std::string(R"({"id":5,"currectPrice":"1.1","isTest":1})"), &q));
  EXPECT_EQ(q.currectPrice, "1.1");
  TradeProductSpec spec;
  ASSERT_TRUE(ReadModel(std::string(R"({"noviceVoucher4actPointSp":"4","noviceVoucherMaxNumber":"9"})"), &spec));
  EXPECT_EQ(spec.noviceVoucher4actPointSp, "4");
  EXPECT_EQ(spec.noviceVoucherMaxNumber, 9);
  // Keys compare case-sensitively.
  TradeAccount b;
  ASSERT_TRUE(ReadModel(std::string(R"({"Equity":"9"})"), &b));
  EXPECT_EQ(b.equity, "");
}

}  // namespace
