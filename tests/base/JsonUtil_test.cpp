/*
 * Checks how JSON text becomes a Json::Value and goes back to text. ParseJsonWhole reports a
 * failure as an empty optional plus an error text, while ParseJson and ParseJsonBytes turn it into
 * a null value and throw nothing. JsonToString writes compact text with sorted keys, so the
 * expected strings can be compared byte for byte. The last tests cover the writer kept by a thread
 * and the typed getters, which give an empty text or zero for what they cannot read.
 */
#include "base/JsonUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

// Only a whole text is a value: a text cut short, or with more after its value, read as far as
// it goes would hand out a part as if it were all (a drawing file, a reply's "success").
TEST(ParseJson, OnlyAWholeTextIsAValue) {
  // Compact and with its keys in sorted order, so JsonToString must give back this same text. It
  // is 42 bytes long: the cuts below leave 12, 25 and 37 bytes, ending after "b":[, after the
  // inner object and inside the word true.
  const std::string object = R"({"a":1,"b":[1,2,{"c":"x"}],"d":{"e":true}})";
  const struct {
    const char* name;
    std::string text;
  } notWhole[] = {
      {"empty", ""},
      {"not JSON", "not json"},
      {"text after the value", object + " trailing"},
      {"pad bytes after the value", object + std::string(4, '\x04')},
      {"a second value", object + object},
      {"a NUL after the value", object + std::string(1, '\0')},
      {"zeros after the value (an end the disk never wrote)", object + std::string(4096, '\0') + "x"},
      {"a raw NUL in a string", std::string("{\"a\":\"x") + '\0' + "y\"}"},
      {"cut at 30 %", object.substr(0, object.size() * 3 / 10)},
      {"cut at 60 %", object.substr(0, object.size() * 6 / 10)},
      {"cut at 90 %", object.substr(0, object.size() * 9 / 10)},
      {"the last byte missing", object.substr(0, object.size() - 1)},
      {"a cut array", "[1,2,"},
      {"nested deeper than the reader goes", std::string(5000, '[') + std::string(5000, ']')},
  };
  for (const auto& c : notWhole) {
    // Fresh for each case, so a message left by an earlier one cannot satisfy the check that a
    // failure fills it.
    std::string error;
    EXPECT_FALSE(ParseJsonWhole(c.text, &error).has_value()) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    Json::Value v;
    // The assignment sits inside the macro so that the value can be looked at afterwards: a
    // failure has to show as null, not as an exception.
    EXPECT_NO_THROW(v = ParseJson(c.text)) << c.name;
    EXPECT_TRUE(v.isNull()) << c.name << ": a part was handed out";
  }
  // Blanks, a comment or a byte-order mark around the value are not content, so these texts are
  // still whole and give the same value as the bare object.
  const struct {
    const char* name;
    std::string text;
  } whole[] = {
      {"compact", object},
      {"blanks around", " \n\t" + object + " \r\n"},
      {"a comment after", object + " // end\n"},
      {"a byte-order mark", "\xEF\xBB\xBF" + object},
  };
  for (const auto& c : whole) {
    const std::optional<Json::Value> v = ParseJsonWhole(c.text);
    // ASSERT leaves the test here, since the lines below dereference the optional.
    ASSERT_TRUE(v.has_value()) << c.name;
    EXPECT_EQ(JsonToString(*v), "{\"a\":1,\"b\":[1,2,{\"c\":\"x\"}],\"d\":{\"e\":true}}") << c.name;
    EXPECT_EQ(ParseJson(c.text), *v) << c.name;
  }
  // A failed read would fall back to 1 and differ from null. Through ParseJson the text "null" and
  // a broken text look the same; only the optional tells them apart.
  EXPECT_EQ(ParseJsonWhole("null").value_or(Json::Value(1)), Json::Value()) << "a null text is a value";
}

TEST(ParseJson, AcceptsCommentsAndTrailingCommas) {
  Json::Value v = ParseJson("{ /* note */ \"a\": 1, \"b\": [1,2,], }");
  ASSERT_TRUE(v.isObject());
  EXPECT_EQ(v["a"].asInt(), 1);
  // The trailing comma must not add a third, null element.
  EXPECT_EQ(v["b"].size(), 2u);
}

TEST(ParseJson, BrokenOrTooDeepTextNeverThrows) {
  EXPECT_NO_THROW(ParseJson("{\"a\":"));
  EXPECT_NO_THROW(ParseJson("[[[[[["));
  // Both unclosed and 5000 levels deep: the reader has to give up with a null value instead of
  // letting an exception out.
  std::string deep(5000, '[');
  Json::Value v;
  EXPECT_NO_THROW(v = ParseJson(deep));
  EXPECT_TRUE(v.isNull());
  EXPECT_TRUE(ParseJsonBytes(nullptr, 3).isNull());
  // The first 5 bytes are exactly "[1,2]". With 7 the range takes in "xx", which is text after the
  // value, so the result is null.
  const char bytes[] = "[1,2]xx";
  EXPECT_EQ(ParseJsonBytes(bytes, 5).size(), 2u) << "only the range given is read";
  EXPECT_TRUE(ParseJsonBytes(bytes, 7).isNull());
}

// A comment anywhere in a reply is skipped: written back compactly, the text must still hold
// every member (a kept "//" comment would come out mid-line and hide the rest).
TEST(ParseJson, CommentsAreNeitherKeptNorWrittenBack) {
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"line comment after a member", "{\"buy\":\"1.1\", // quote\n\"sell\":\"1.0\",\"requestTime\":5}"},
      {"line comment before the first member", "{ // prices\n\"buy\":\"1.1\",\"sell\":\"1.0\",\"requestTime\":5}"},
      {"block comment between members", "{\"buy\":\"1.1\", /* q */ \"sell\":\"1.0\",\"requestTime\":5 /* t */}"},
      {"comment after the object", "{\"buy\":\"1.1\",\"sell\":\"1.0\",\"requestTime\":5} // end"},
  };
  // Members come out in key order, not in the order of the replies, hence requestTime before sell.
  const std::string want = "{\"buy\":\"1.1\",\"requestTime\":5,\"sell\":\"1.0\"}";
  for (const Case& c : cases) {
    const Json::Value v = ParseJson(c.text);
    EXPECT_EQ(JsonToString(v), want) << c.name;
    EXPECT_EQ(JsonToString(ParseJson(JsonToString(v))), want) << c.name;
  }
  // Here the comment is attached in code, not read from text, so this checks that the writer
  // itself leaves comments out.
  Json::Value annotated(Json::objectValue);
  annotated["a"] = 1;
  annotated["a"].setComment(std::string("// set in code"), Json::commentAfterOnSameLine);
  annotated["b"] = 2;
  EXPECT_EQ(JsonToString(annotated), "{\"a\":1,\"b\":2}");
}

TEST(JsonToString, CompactSortedRawUtf8) {
  Json::Value v;
  v["b"] = 1;
  v["a"] = "\xC3\xA4";
  EXPECT_EQ(JsonToString(v), "{\"a\":\"\xC3\xA4\",\"b\":1}");
  // Reals are written with 17 significant digits, enough to read the same double back; 2.0 keeps
  // its ".0" and so stays a real.
  EXPECT_EQ(JsonToString(Json::Value(0.1)), "0.10000000000000001");
  EXPECT_EQ(JsonToString(Json::Value(2.0)), "2.0");
  EXPECT_EQ(JsonToString(Json::Value()), "null");
  // JSON has no infinity or NaN: the first is written as a number too large for a double, the
  // second as null.
  EXPECT_EQ(JsonToString(Json::Value(std::numeric_limits<double>::infinity())), "1e+9999");
  EXPECT_EQ(JsonToString(Json::Value(std::nan(""))), "null");
  EXPECT_EQ(JsonToString(Json::Value("q\"\\\n")), "\"q\\\"\\\\\\n\"");
}

// The writer is kept between calls: nothing of one value may show in the next, on any thread.
TEST(JsonToString, EveryCallStartsAfreshOnEveryThread) {
  Json::Value nested = ParseJson(R"({"z":[1,[2,{"y":"\u00e9"}],[]],"a":{"k":null,"e":{}}})");
  const std::string nestedText = "{\"a\":{\"e\":{},\"k\":null},\"z\":[1,[2,{\"y\":\"\xC3\xA9\"}],[]]}";
  Json::Value big(Json::arrayValue);
  for (int i = 0; i < 2000; ++i) big.append(std::string(40, 'x'));
  const struct {
    const Json::Value* value;
    std::string text;
  } cases[] = {{&nested, nestedText}, {&big, JsonToString(big)}, {nullptr, "7"}};
  // Each string takes 40 characters, 2 quotes and a comma, 43 in all; the last has no comma but
  // the two brackets add 2, hence the + 1. This checks the expected text of big, which
  // JsonToString itself made, on its own terms.
  ASSERT_EQ(cases[1].text.size(), 2000u * 43 + 1);
  const Json::Value seven(7);
  std::vector<std::thread> threads;
  // The threads only count differences, and the one check follows the join. Long, nested and tiny
  // values alternate, so leftovers of one would show in the next.
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 100; ++round)
        for (const auto& c : cases)
          if (JsonToString(c.value ? *c.value : seven) != c.text) ++mismatches;
    });
  }
  // The threads hold references to the locals of this test, so they must end before these go out
  // of scope and before the count is read.
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(JsonToString(nested), nestedText);
}

// Lives outside the thread because it is filled while the thread's own objects are being
// destroyed; join() makes that write visible to the test.
std::string lateText;
struct LateWriter {
  ~LateWriter() {
    Json::Value v;
    v["k"] = 1;
    lateText = JsonToString(v);
  }
};

TEST(JsonToString, WorksInADestructorRunningAfterTheThreadsWriterWent) {
  std::thread([] {
    thread_local LateWriter late;  // made first, so it goes after the writer
    (void)&late;
    // This call makes the thread's writer after late exists. Thread-local objects go in reverse
    // order, so moving it above late would no longer test a call made once the writer is gone.
    EXPECT_EQ(JsonToString(Json::Value(1)), "1");
  }).join();
  EXPECT_EQ(lateText, "{\"k\":1}");
}

TEST(JsonGetters, MissingOrMistypedGiveEmptyOrZero) {
  // Getters do not convert between text and numbers: "7" read as an int gives 0, and 7 read as
  // text gives "". 5000000000 does not fit 32 bits and gives 0 rather than a cut-off value.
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
  // A value that is not an object has no members, so the getters must answer with the defaults
  // here too.
  EXPECT_EQ(JsonGetString(Json::Value(3), "s"), "");
  EXPECT_EQ(JsonGetInt(Json::Value(Json::arrayValue), "s"), 0);
}

}  // namespace
