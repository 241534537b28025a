#include "base/JsonUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ParseJson, IgnoresTextAfterTheFirstValue) {
  EXPECT_TRUE(ParseJson("").isNull());
  EXPECT_TRUE(ParseJson("not json").isNull());
  Json::Value v = ParseJson("{\"a\":1} trailing");
  ASSERT_TRUE(v.isObject());
  EXPECT_EQ(v["a"].asInt(), 1);
  v = ParseJson(std::string("{\"a\":2}") + std::string(4, '\x04'));
  ASSERT_TRUE(v.isObject());
  EXPECT_EQ(v["a"].asInt(), 2);
}

TEST(ParseJson, AcceptsCommentsAndTrailingCommas) {
  Json::Value v = ParseJson("{ /* note */ \"a\": 1, \"b\": [1,2,], }");
  ASSERT_TRUE(v.isObject());
  EXPECT_EQ(v["a"].asInt(), 1);
  EXPECT_EQ(v["b"].size(), 2u);
}

TEST(ParseJson, BrokenOrTooDeepTextNeverThrows) {
  EXPECT_NO_THROW(ParseJson("{\"a\":"));
  EXPECT_NO_THROW(ParseJson("[[[[[["));
  std::string deep(5000, '[');
  Json::Value v;
  EXPECT_NO_THROW(v = ParseJson(deep));
  EXPECT_TRUE(v.isNull());
  EXPECT_TRUE(ParseJsonBytes(nullptr, 3).isNull());
  const char bytes[] = "[1,2]xx";
  EXPECT_EQ(ParseJsonBytes(bytes, 5).size(), 2u);
}

TEST(JsonToString, CompactSortedRawUtf8) {
  Json::Value v;
  v["b"] = 1;
  v["a"] = "\xC3\xA4";
  EXPECT_EQ(JsonToString(v), "{\"a\":\"\xC3\xA4\",\"b\":1}");
  EXPECT_EQ(JsonToString(Json::Value(0.1)), "0.10000000000000001");
  EXPECT_EQ(JsonToString(Json::Value(2.0)), "2.0");
  EXPECT_EQ(JsonToString(Json::Value()), "null");
  EXPECT_EQ(JsonToString(Json::Value(std::numeric_limits<double>::infinity())), "1e+9999");
  EXPECT_EQ(JsonToString(Json::Value(std::nan(""))), "null");
  EXPECT_EQ(JsonToString(Json::Value("q\"\\\n")), "\"q\\\"\\\\\\n\"");
}

TEST(JsonGetters, MissingOrMistypedGiveEmptyOrZero) {
  Json::Value v = ParseJson(R"({"s":"x","i":7,"d":1.5,"big":5000000000,"n":null,"is":"7"})");
  EXPECT_EQ(JsonGetString(v, "s"), "x");
  EXPECT_EQ(JsonGetString(v, "i"), "");
  EXPECT_EQ(JsonGetString(v, "nope"), "");
  EXPECT_EQ(JsonGetInt(v, "i"), 7);
  EXPECT_EQ(JsonGetInt(v, "is"), 0);
  EXPECT_EQ(JsonGetInt(v, "big"), 0);
  EXPECT_EQ(JsonGetInt64(v, "big"), 5000000000LL);
  EXPECT_DOUBLE_EQ(JsonGetDouble(v, "d"), 1.5);
  EXPECT_DOUBLE_EQ(JsonGetDouble(v, "i"), 7.0);
  EXPECT_DOUBLE_EQ(JsonGetDouble(v, "n"), 0.0);
  EXPECT_EQ(JsonGetString(Json::Value(3), "s"), "");
  EXPECT_EQ(JsonGetInt(Json::Value(Json::arrayValue), "s"), 0);
}

}  // namespace
