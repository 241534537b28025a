// Which vouchers may pay an order, in which order they are offered and what they are worth; the
// voucher-list and rebate replies as the server sends them, and the wallet's general credit.
#include <gtest/gtest.h>
#include <json/reader.h>

#include "base/StrCoding.h"
#include "base/VoucherModels.h"
#include "trade/OrderVouchers.h"

namespace {

// The text "null" parses to a null value, which a test below uses as a reply without data.
Json::Value Parse(const char* text) {
  Json::Value v;
  Json::Reader().parse(text, v);
  return v;
}

// Defaults to a voucher in use and worth 1, so tests about order or choice set only what they
// need. An empty title makes it a general voucher, and empty contracts let it pay for any
// instrument.
VoucherModel Voucher(const char* id, const char16_t* title, const char* contracts, int64_t expire, int inUse = 1,
                     const char16_t* amount = u"1") {
  VoucherModel v;
  v.voucherId = id;
  v.title = title;
  v.contracts = contracts;
  v.expireDate = expire;
  v.inUse = inUse != 0;
  v.amount = amount;
  return v;
}

// The failing pairs are mostly substrings, such as AUUSD inside XAUUSD, which a plain text search
// would wrongly accept. An empty list holds every code, but a lone comma is a non-empty list that
// names none, and a space after a comma is ignored.
TEST(OrderVouchers, ContractsMatchWholeCodesOnly) {
  struct Case {
    const char* contracts;
    const char* code;
    bool holds;
  } cases[] = {
      {"", "EURUSD", true},           {"EURUSD", "EURUSD", true},     {"XAUUSD,EURUSD", "EURUSD", true},
      {"XAUUSD", "AUUSD", false},     {"XAUUSD", "XAU", false},       {"EURUSD,GBPUSD", "USD", false},
      {"EURUSD, GBPUSD", "GBPUSD", true}, {",", "EURUSD", false},     {"XAUUSD", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VoucherHolds(c.contracts, c.code), c.holds) << c.contracts << " / " << c.code;
}

TEST(OrderVouchers, UsableGeneralVouchersComeFirstThenUsableThenTheRestEachByExpiry) {
  // The input order is deliberately mixed. "mine" stands before "tieA" with the same expiry of 20,
  // so a sort that is not stable could swap them and fail the test.
  const std::vector<VoucherModel> credits = {
      Voucher("other", u"Gold", "XAUUSD", 10),  Voucher("late", u"Any", "", 90),
      Voucher("gen2", u"", "", 50),             Voucher("mine", u"EUR", "GBPUSD,EURUSD", 20),
      Voucher("gen1", u"", "", 40),             Voucher("idle", u"Soon", "", 5, 0),
      Voucher("tieA", u"Tie", "", 20),
  };
  std::set<std::string> chosen = {"other"};  // chosen for another instrument before
  // Passing true makes Arrange replace the earlier choice with every voucher that can pay, so
  // "other" leaves the set. The groups sort separately: general 40, 50; other usable 20, 20, 90;
  // unusable 5, 10. That is why "idle", the earliest expiry of all, still comes sixth.
  const std::vector<VoucherModel> list = order_voucher::Arrange(credits, "EURUSD", true, &chosen);
  std::vector<std::string> ids;
  for (const VoucherModel& v : list) ids.push_back(v.voucherId);
  EXPECT_EQ(ids, (std::vector<std::string>{"gen1", "gen2", "mine", "tieA", "late", "idle", "other"}))
      << "equal expiry keeps the list's order";
  EXPECT_EQ(chosen, (std::set<std::string>{"gen1", "gen2", "mine", "tieA", "late"}));
  EXPECT_EQ(list[0].title, order_voucher::kGeneralTitle) << "the general voucher is named";
  // This voucher went in with inUse true; Arrange clears the flag in the returned list because its
  // contracts lack EURUSD.
  EXPECT_FALSE(list[6].inUse) << "a voucher of another contract cannot pay: the picker shows it disabled";
  EXPECT_FALSE(list[5].inUse) << "a voucher not yet in use cannot pay";
  EXPECT_TRUE(list[2].inUse);
}

TEST(OrderVouchers, ATradersChoiceIsKeptButNeverPaysWithAVoucherOfAnotherContract) {
  const std::vector<VoucherModel> credits = {Voucher("a", u"A", "", 1), Voucher("gold", u"Gold", "XAUUSD", 2),
                                             Voucher("b", u"B", "", 3)};
  std::set<std::string> chosen = {"b", "gold"};
  // With false the choice is only narrowed: "gold" is dropped for its contract, while "a" could
  // pay but is not added because the trader had not picked it.
  order_voucher::Arrange(credits, "EURUSD", false, &chosen);
  EXPECT_EQ(chosen, std::set<std::string>{"b"});
}

TEST(OrderVouchers, ChosenAmountCountsOnlyChosenVouchersThatPayThisCode) {
  const std::vector<VoucherModel> credits = {
      Voucher("a", u"", "", 1, 1, u"5.00"), Voucher("b", u"B", "EURUSD", 1, 1, u"2.5"),
      Voucher("c", u"C", "XAUUSD", 1, 1, u"3"), Voucher("d", u"D", "", 1, 1, u"junk"),
      Voucher("e", u"E", "", 1, 1, u"7")};
  // 5.00 from "a" plus 2.5 from "b" gives 7.5. "c" is bound to XAUUSD, the amount of "d" is not a
  // number and adds nothing, and "e" could pay but is not chosen.
  EXPECT_DOUBLE_EQ(order_voucher::ChosenAmount(credits, "EURUSD", {"a", "b", "c", "d"}), 7.5);
  EXPECT_DOUBLE_EQ(order_voucher::ChosenAmount(credits, "EURUSD", {}), 0);
  EXPECT_EQ(order_voucher::JoinIds({"b", "a", "c"}), "a,b,c");
}

// Vouchers bound to the instrument go first, then those for any contract, then the general credit,
// with the earlier expiry first inside a group. Taking stops once the sum reaches the fee.
TEST(OrderVouchers, AFeeIsPaidByTheNarrowestVouchersFirstAndOnlyAsManyAsItNeeds) {
  const std::vector<VoucherModel> credits = {
      Voucher("g", u"", "", 50, 1, u"5.00"),          Voucher("any", u"Any", "", 30, 1, u"2"),
      Voucher("eur", u"EUR", "EURUSD", 90, 1, u"1"),   Voucher("eur2", u"EUR2", "GBPUSD,EURUSD", 10, 1, u"1"),
      Voucher("xau", u"Gold", "XAUUSD", 5, 1, u"3"),   Voucher("idle", u"Soon", "", 1, 0, u"9"),
  };
  const std::set<std::string> all = {"g", "any", "eur", "eur2", "xau", "idle"};
  struct Case {
    const char* name;
    std::set<std::string> chosen;
    double fee;
    // No value means the chosen vouchers cannot cover the fee, while an empty string means there
    // is no fee to cover; callers must keep the two apart.
    std::optional<std::string> sent;
  };
  // For EURUSD the running sums are 1 (eur2), 2 (eur), 4 (any) and 9 (g). A fee of 1.5 therefore
  // stops at eur, 4.01 is one cent past "any" and needs g, and 9 is still covered exactly.
  const Case cases[] = {
      {"the earliest bound voucher covers it alone", all, 0.5, "eur2"},
      {"bound vouchers before any-contract ones", all, 1.5, "eur2,eur"},
      {"the general voucher last", all, 4.01, "eur2,eur,any,g"},
      {"what may pay EURUSD is $9: more is not covered", all, 9.01, std::nullopt},
      {"exactly covered", all, 9, "eur2,eur,any,g"},
      {"no fee, no voucher", all, 0, ""},
      {"only what the trader chose", {"g", "xau"}, 5, "g"},
      {"a voucher of another contract never pays", {"xau"}, 0.5, std::nullopt},
      {"nothing chosen", {}, 0.5, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(order_voucher::FeeVouchers(credits, "EURUSD", c.chosen, c.fee), c.sent) << c.name;
  EXPECT_DOUBLE_EQ(SpendableVoucherAmount(credits, "EURUSD"), 9);
  // The general 5, the any-contract 2 and the gold 3 make 10; the two EURUSD vouchers drop out.
  EXPECT_DOUBLE_EQ(SpendableVoucherAmount(credits, "XAUUSD"), 10);
  EXPECT_DOUBLE_EQ(SpendableVoucherAmount(credits, ""), 12) << "on any instrument; the idle voucher is not money yet";
}

TEST(OrderVouchers, VoucherListLeavesOutType3AndTheLastGiftOfType3Wins) {
  const Json::Value data = Parse(R"({"voucherList":[
      {"voucherId":"v1","amount":"100","remark":"Try","status":1,"voucherType":0,"isNewIcon":1,"endTime":1893456000},
      {"voucherId":"v2","status":2,"voucherType":3},
      {"voucherId":"v3","status":"4","voucherType":2}],
    "balances":[{"type":3,"title":"First","rechargeAmount":50},{"type":1,"title":"No"},
                {"type":3,"title":"Second","rechargeAmount":100,"packageId":"P2","currencySymbol":"$"},
                {"type":2,"title":"Later"}]})");
  // v2 is left out for its type 3, so v3 moves up to index 1.
  const std::vector<RegVoucherModel> list = order_voucher::ReadRegVouchers(data);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].voucherId, u"v1");
  EXPECT_TRUE(list[0].isNewIcon);
  EXPECT_FALSE(list[0].endTimeText.empty());
  EXPECT_EQ(list[1].status, 4) << "a status sent as text is still read";
  RechargePackage gift;
  // The type 2 entry after "Second" does not displace it, since only type 3 entries count as the
  // gift.
  ASSERT_TRUE(order_voucher::ReadNoviceGift(data, &gift));
  EXPECT_EQ(gift.title, u"Second");
  EXPECT_EQ(gift.rechargeAmount, "100") << "a number is carried as its text";
  EXPECT_FALSE(order_voucher::ReadNoviceGift(Parse(R"({"balances":[{"type":1}]})"), &gift));
  EXPECT_TRUE(order_voucher::ReadRegVouchers(Parse("null")).empty());
}

TEST(OrderVouchers, TheWalletsGeneralCreditPaysOnlyWhileItHoldsMoney) {
  // Hands each id back unchanged, so the wallet's numeric ids 7 and 8 can be looked up below as
  // "7" and "8".
  const auto keepId = [](std::u16string_view id, const std::vector<std::string>&) { return std::u16string(id); };
  for (const auto& [credit, pays] : {std::pair{"0", false}, std::pair{"5.00", true}}) {
    WalletContents wallet;
    ASSERT_TRUE(ReadWalletReply(Parse((std::string(R"({"normalCredit":{"voucherId":7,"normalAmount":")") + credit +
                                       R"(","amount":")" + credit + R"("},"limitCredits":[{"voucherId":8,"amount":"2",
        "contracts":"XAUUSD","title":"Gold","inUseTime":1,"expireDate":1893456000}]})")
                                          .c_str()),
                                keepId, &wallet));
    std::set<std::string> chosen;
    const std::vector<VoucherModel> list = order_voucher::Arrange(wallet.CreditList(), "EURUSD", true, &chosen);
    // A general credit of 0 still takes its place in the list; it is only kept out of the chosen
    // set.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(chosen.count("7") > 0, pays) << credit;
    EXPECT_EQ(chosen.count("8"), 0u) << "a gold voucher does not pay for EURUSD";
  }
}

TEST(OrderVouchers, RebatesMatchTheOptionsPriceTextAndLaterDiscountsWin) {
  const Json::Value rebates = Parse(R"([{"price":"100","text":"-5%","rebate":"r1"},
      {"price":100,"text":"number","rebate":"r2"},{"price":"100","text":"-8%","rebate":"r3"},
      {"price":"50","text":"-2%","rebate":"r4"}])");
  // Both r1 and r3 carry the text "100", and the first match wins here, whereas ReadDiscounts
  // below keeps the last, "-8%".
  EXPECT_EQ(order_voucher::RebateFor(rebates, "100"), "r1");
  EXPECT_EQ(order_voucher::RebateFor(rebates, "200"), "");
  EXPECT_EQ(order_voucher::RebateFor(Parse(R"([{"price":100,"rebate":"r"}])"), "100"), "")
      << "a price sent as a number is no price text";
  const auto discounts = order_voucher::ReadDiscounts(rebates);
  EXPECT_EQ(discounts.at("100"), "-8%");
  EXPECT_EQ(discounts.at("50"), "-2%");
}

}  // namespace
