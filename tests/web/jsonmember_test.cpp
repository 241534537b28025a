#include <gtest/gtest.h>

#include "web/JsonMember.h"

namespace {

enum class Style : int32_t { Solid = 0, Dash = 1 };

TEST(JsonMember, MembersAreReadOnlyWithTheirOwnType) {
  Json::Value doc;
  ASSERT_TRUE(JsonParse(R"({"i":3.0,"f":3.5,"t":"3","b":true,"u":4294967295,"n":-7,"d":2,"s":"x",
                            "a":[{"k":1},2],"o":{}, /* kept out */ "z":null})",
                        doc));
  struct IntCase {
    const char* name;
    bool ok;
    int32_t value;
  } ints[] = {{"i", true, 3}, {"n", true, -7}, {"f", false, 0}, {"t", false, 0}, {"b", false, 0},
              {"u", false, 0}, {"missing", false, 0}, {"z", false, 0}, {"", false, 0}, {nullptr, false, 0}};
  for (const IntCase& c : ints) {
    int32_t v = 99;
    EXPECT_EQ(JsonGetInt(doc, c.name, v), c.ok) << (c.name ? c.name : "null");
    EXPECT_EQ(v, c.value) << (c.name ? c.name : "null");
  }
  double d = 9;
  EXPECT_TRUE(JsonGetDouble(doc, "d", d));
  EXPECT_EQ(d, 2.0);
  EXPECT_FALSE(JsonGetDouble(doc, "t", d));
  EXPECT_EQ(d, 0.0);
  EXPECT_FALSE(JsonGetDouble(doc, "b", d));

  std::string s = "old";
  EXPECT_FALSE(JsonGetString(doc, "d", s));
  EXPECT_EQ(s, "");
  EXPECT_TRUE(JsonGetString(doc, "s", s));
  EXPECT_EQ(s, "x");

  Json::Value a(7);
  EXPECT_FALSE(JsonGetArray(doc, "s", a));
  EXPECT_TRUE(a.isNull());
  ASSERT_TRUE(JsonGetArray(doc, "a", a));
  Json::Value o;
  EXPECT_TRUE(JsonArrayGetObject(a, 0, o));
  EXPECT_EQ(o["k"].asInt(), 1);
  EXPECT_FALSE(JsonArrayGetObject(a, 1, o)) << "a number is no object";
  EXPECT_FALSE(JsonArrayGetObject(a, 2, o)) << "the index equal to the size";
  EXPECT_TRUE(o.isNull());
  EXPECT_FALSE(JsonArrayGetObject(doc, 0, o)) << "an object is no array";

  Style style = Style::Dash;
  EXPECT_FALSE(JsonGetInt(doc, "f", style));
  EXPECT_EQ(style, Style::Solid);

  Json::Value bad;
  EXPECT_FALSE(JsonParse("{not json", bad));
  EXPECT_FALSE(JsonParse(nullptr, bad));
  int32_t v = 5;
  EXPECT_FALSE(JsonGetInt(Json::Value("text"), "i", v)) << "a member of something that is no object";
}

}  // namespace
