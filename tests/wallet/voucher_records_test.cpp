// The wallet reply and the history pages read into the voucher records: the conversions of each
// member kind, the defaults, and a reply that cannot be read whole leaving the earlier records.
#include <gtest/gtest.h>

#include "base/JsonUtil.h"
#include "base/StrCoding.h"
#include "base/TimeUtil.h"
#include "base/VoucherModels.h"

namespace {

// "id(v1|v2)": shows which text was made from which values.
std::u16string Fmt(std::u16string_view id, const std::vector<std::string>& values) {
  std::string text = Utf16ToUtf8(std::u16string(id)) + "(";
  // The separator precedes each value except the first, so two values give id(a|b) and none give
  // id().
  for (size_t i = 0; i < values.size(); ++i) text += (i ? "|" : "") + values[i];
  return Utf8ToUtf16(text + ")");
}

// With Fmt as the formatter, an expected text shows the text id and its values and does not depend
// on the language in use.
bool Read(const std::string& json, WalletContents* out) { return ReadWalletReply(ParseJson(json), Fmt, out); }

TEST(VoucherRecords, TextMembersTakeEveryScalarKind) {
  struct Case {
    const char* name;
    const char* amount;  // JSON of "amount"
    const char16_t* read;
  } cases[] = {
      {"integer", "10", u"10"},
      {"floating whole number keeps its point", "10.0", u"10.0"},
      {"one tenth with 17 digits", "0.1", u"0.10000000000000001"},
      {"text unchanged", "\"12.50\"", u"12.50"},
      {"true", "true", u"true"},
      {"null is empty", "null", u""},
  };
  for (const Case& c : cases) {
    WalletContents w;
    // The amount goes in as bare JSON, so 10, 10.0 and "12.50" reach the reader as three different
    // kinds of value.
    ASSERT_TRUE(Read(std::string(R"({"regVouchers":[{"amount":)") + c.amount + "}]}", &w)) << c.name;
    ASSERT_EQ(w.regVouchers.size(), 1u) << c.name;
    EXPECT_EQ(w.regVouchers[0].amount, c.read) << c.name;
  }
}

TEST(VoucherRecords, AReplyThatCannotBeReadWholeLeavesTheEarlierRecords) {
  WalletContents before;
  // Both lists start with one record of a known id, R1 and 7, so that a replaced list can be told
  // from a kept one.
  ASSERT_TRUE(Read(R"({"regVouchers":[{"voucherId":"R1","status":1}],"limitCredits":[{"voucherId":7,"amount":"3"}]})",
                   &before));
  // Each reply has one value of the wrong kind. In the last one the registration list is sound and
  // only a later list fails, which catches a reader that stores lists as it goes.
  const char* bad[] = {
      R"({"regVouchers":[{"status":1}, 5]})",                          // an element that is not an object
      R"({"regVouchers":[{"status":"1"}]})",                           // a number sent as text
      R"({"limitCredits":[{"voucherId":"12"}]})",                      // the id as text
      R"({"limitCredits":[{"voucherId":-4}]})",                        // negative for an unsigned id
      R"({"regVouchers":[{"remark":["a"]}]})",                         // an array where text belongs
      R"({"limitCredits":[{"voucherId":1,"inUseTime":"yes"}]})",       // text where a truth belongs
      R"({"normalCredit":"none"})",                                    // a credit that is no object
      R"({"regVouchers":[{"status":1}],"moreCredits":[{"id":{}}]})",  // the last list spoils it all
  };
  for (const char* json : bad) {
    // A new copy for each reply keeps damage from one case out of the next.
    WalletContents w = before;
    EXPECT_FALSE(Read(json, &w)) << json;
    ASSERT_EQ(w.regVouchers.size(), 1u) << json << ": the registration list was replaced in part";
    // The size alone proves little: the last reply also carries one registration voucher, but
    // without the id R1.
    EXPECT_EQ(w.regVouchers[0].voucherId, u"R1") << json;
    ASSERT_EQ(w.limitCredits.size(), 1u) << json;
    EXPECT_EQ(w.limitCredits[0].voucherIdValue, 7u) << json;
  }
}

TEST(VoucherRecords, RegistrationVouchers) {
  WalletContents w;
  // A missing list, null and an object in its place all read as an empty list, unlike a
  // normalCredit of the wrong kind, which fails the reply.
  for (const char* json : {R"({})", R"({"regVouchers":null})", R"({"regVouchers":{"a":1}})"}) {
    ASSERT_TRUE(Read(json, &w)) << json;
    EXPECT_TRUE(w.regVouchers.empty()) << json;
  }
  // 1 January 2030, 00:00 UTC; voucher A sends it as 1893456000000, a thousand times as much, and
  // B as it stands.
  const int64_t seconds = 1893456000;
  ASSERT_TRUE(Read(R"({"regVouchers":[
      {"voucherId":"A","endTime":1893456000000,"isNewIcon":1,"status":5,"voucherType":2,"startTime":1765400000},
      {"voucherId":"B","endTime":1893456000,"isNewIcon":2}]})",
                   &w));
  ASSERT_EQ(w.regVouchers.size(), 2u);
  // The expected date is formatted here too, because its form depends on the year in which the
  // test runs.
  EXPECT_EQ(Utf16ToUtf8(w.regVouchers[0].endTimeText), FormatDateTimeNearNow(seconds));
  EXPECT_EQ(w.regVouchers[0].endTimeText, w.regVouchers[1].endTimeText) << "milliseconds and seconds alike";
  EXPECT_TRUE(w.regVouchers[0].isNewIcon);
  EXPECT_FALSE(w.regVouchers[1].isNewIcon) << "only the integer 1 marks a new voucher";
  EXPECT_EQ(w.regVouchers[0].status, 5);
  EXPECT_EQ(w.regVouchers[0].voucherType, 2);
  EXPECT_EQ(w.regVouchers[0].startTime, 1765400000u);
}

TEST(VoucherRecords, NormalCreditAndItsExpiringLine) {
  WalletContents w;
  ASSERT_TRUE(Read(R"({"normalCredit":{"voucherId":9,"normalAmount":"2.5","amount":"8","waitReceiveAmount":"1",
                       "recentExpireAmount":"3","recentExpire":1893456000}})",
                   &w));
  const VoucherModel& n = w.normalCredit;
  EXPECT_EQ(n.voucherId, "9");
  EXPECT_EQ(n.amount, u"2.5") << "the voucher's own amount is normalAmount";
  EXPECT_EQ(n.creditAmount, u"8");
  EXPECT_EQ(n.waitReceiveAmount, u"1");
  EXPECT_TRUE(n.inUse);
  EXPECT_EQ(Utf16ToUtf8(n.expireText), "3_26(3|" + FormatDateTimeNearNow(1893456000) + ")");
  EXPECT_EQ(n.typeId, -1);

  // This goes into the same record: 2.5, 1 and the expiring line of the first reply must give way
  // to the defaults. The 4 about to expire is ignored because the credit is 0.
  ASSERT_TRUE(Read(R"({"normalCredit":{"amount":"0","recentExpireAmount":"4"}})", &w));
  EXPECT_FALSE(w.normalCredit.inUse) << "no credit: no expiring-credit line";
  EXPECT_TRUE(w.normalCredit.expireText.empty());
  EXPECT_EQ(w.normalCredit.amount, u"0") << "defaults";
  EXPECT_EQ(w.normalCredit.waitReceiveAmount, u"0");
  EXPECT_EQ(w.rulesUrl, u"0");
}

TEST(VoucherRecords, LimitCreditsAndTheListOrderEntrySpendsFrom) {
  WalletContents w;
  ASSERT_TRUE(Read(R"({"normalCredit":{"voucherId":1,"amount":"5"},"limitCredits":[]})", &w));
  ASSERT_EQ(w.CreditList().size(), 1u) << "the normal credit alone";

  ASSERT_TRUE(Read(R"({"normalCredit":{"voucherId":1,"amount":"5"},"limitCredits":[
      {"voucherId":12,"amount":"3","title":"Gold","contracts":"XAUUSD","inUseTime":1765400000,
       "expireDate":1893456000,"beginDate":1890000000,"typeId":4294967302},
      {"voucherId":4294967297,"amount":"2","inUseTime":0,"expireDate":1893456000,"beginDate":1890000000}]})",
                   &w));
  ASSERT_EQ(w.limitCredits.size(), 2u);
  const VoucherModel& gold = w.limitCredits[0];
  EXPECT_EQ(gold.voucherId, "12");
  EXPECT_EQ(gold.voucherIdValue, 12u);
  EXPECT_TRUE(gold.inUse);
  EXPECT_EQ(gold.contracts, "XAUUSD");
  // 4294967302 is 2^32 + 6, so 6 remains.
  EXPECT_EQ(gold.typeId, 6) << "the low 32 bits of the type";
  // A voucher in use names its end alone; one with an inUseTime of 0 names its beginning and end.
  EXPECT_EQ(Utf16ToUtf8(gold.expireText), "14_36(" + FormatDateTimeNearNow(1893456000) + ")");
  const VoucherModel& later = w.limitCredits[1];
  // 4294967297 is 2^32 + 1: cut to 32 bits it would become 1, the id of the normal credit in this
  // reply.
  EXPECT_EQ(later.voucherId, "4294967297") << "a 64-bit id whole";
  EXPECT_FALSE(later.inUse);
  EXPECT_EQ(Utf16ToUtf8(later.expireText),
            "3_27(" + FormatDateTimeNearNow(1890000000) + "|" + FormatDateTimeNearNow(1893456000) + ")");
  const std::vector<VoucherModel> credits = w.CreditList();
  // Two limit credits and the normal credit make three; the limit credits lead, starting with the
  // first one sent.
  ASSERT_EQ(credits.size(), 3u);
  EXPECT_EQ(credits[0].voucherId, "12");
  EXPECT_EQ(credits[2].voucherId, "1") << "the normal credit last";
}

TEST(VoucherRecords, Offers) {
  WalletContents w;
  ASSERT_TRUE(Read(R"({"useCreditLink":"https://dravik.example/rules","activityCredits":[{"rechargeVoucherId":8589934593,
      "packageId":"P1","title":"Deposit $100","amount":"100","currency":"USD","expireDate":1893456000}],
      "moreCredits":[{"activityName":"Invite","link":"zerkit://mission","backgroundColor":"#FF8800","id":3}]})",
                   &w));
  EXPECT_EQ(w.rulesUrl, u"https://dravik.example/rules");
  ASSERT_EQ(w.activityCredits.size(), 1u);
  // 8589934593 is 2^33 + 1, which 32 bits would turn into 1.
  EXPECT_EQ(w.activityCredits[0].rechargeVoucherId, 8589934593u);
  EXPECT_EQ(w.activityCredits[0].packageId, "P1");
  EXPECT_EQ(Utf16ToUtf8(w.activityCredits[0].expireText), "14_36(" + FormatDateTimeNearNow(1893456000) + ")");
  ASSERT_EQ(w.moreCredits.size(), 1u);
  EXPECT_EQ(w.moreCredits[0].link, "zerkit://mission");
  EXPECT_EQ(w.moreCredits[0].backgroundColor, u"#FF8800");
}

TEST(VoucherRecords, HistoryPages) {
  // History pages convert more freely than the wallet reply: endTime may be text and status may be
  // "TRUE", where the wallet refuses a status of "1". The unknown member colour is passed over.
  auto in = ReadHistoryInPage(ParseJson(R"([
      {"type":"Trial voucher","amount":"5","availableAmount":"2","status":1,"beginTime":1765400000,"endTime":"1893456000",
       "colour":"red"},
      {"type":"Deposit bonus","amount":"10","status":"TRUE","endTime":"soon"}])"));
  ASSERT_TRUE(in.has_value());
  ASSERT_EQ(in->size(), 2u);
  EXPECT_EQ((*in)[0].availableAmount, "2");
  EXPECT_EQ((*in)[0].endTime, 1893456000) << "a number sent as decimal text";
  EXPECT_EQ((*in)[1].status, 1) << "\"true\" in any case counts 1";
  EXPECT_EQ((*in)[1].endTime, 0) << "text without digits counts 0";
  EXPECT_TRUE((*in)[1].availableAmount.empty()) << "missing members keep their defaults";

  auto empty = ReadHistoryUsedPage(ParseJson("[]"));
  // An empty page is a page read with success, distinct from the missing value that a bad one
  // gives.
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());

  // One bad row costs the whole page: the first reply has a sound row before the number in
  // usedAmount, which takes text. The others are an object for the list, a row that is no object
  // and a list for a time.
  const char* bad[] = {R"([{"contactCode":"EURUSD"},{"usedAmount":2}])", R"({"rows":[]})", R"([3])",
                       R"([{"useTime":[1]}])"};
  for (const char* json : bad) EXPECT_FALSE(ReadHistoryUsedPage(ParseJson(json)).has_value()) << json;
  auto used = ReadHistoryUsedPage(ParseJson(R"([{"contactCode":"EURUSD","buyType":"Buy","usedAmount":"2","pl":"-1.20",
                                                 "useTime":1893456000,"productPrice":"1.08"}])"));
  ASSERT_TRUE(used.has_value());
  EXPECT_EQ((*used)[0].pl, "-1.20");
  EXPECT_EQ((*used)[0].useTime, 1893456000);
}

}  // namespace
