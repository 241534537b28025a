// Reading one API reply: the transfer result, the deciphered reply object and the getters.
#include <gtest/gtest.h>

#include <string>

#include "base/AesCipher.h"
#include "base/JsonUtil.h"
#include "base/Md5.h"
#include "net/AskPrice.h"
#include "net/XResponse.h"

namespace {

// An HTTP 200 whose body carries the reply object enciphered, as the server sends it.
http::Response Enveloped(const std::string& replyJson) {
  // The reply text is enciphered on its own and put under "data" of a plain outer object. Damage
  // to r.text therefore breaks the outer JSON, while a damaged replyJson deciphers well and breaks
  // only the inner one.
  http::Response r;
  r.status_code = 200;
  r.url = "http://127.0.0.1/api/x";
  Json::Value outer;
  outer["data"] = AesEncryptToBase64(replyJson);
  r.text = JsonToString(outer);
  return r;
}

// Sets the transfer error alone and leaves status and body at their defaults, so the expected code
// can only come from the error.
http::Response TransferError(http::ErrorCode code, const std::string& message) {
  http::Response r;
  r.error.code = code;
  r.error.message = message;
  return r;
}

// One transfer result with the value each getter must give for it; name labels a failed check.
struct Case {
  const char* name;
  http::Response result;
  bool success;
  int32_t code;
  std::string info;
  bool relogin;
  std::string text;
};

TEST(XResponse, ReadsSuccessCodeAndTextFromEveryKindOfOutcome) {
  http::Response badGateway;
  badGateway.status_code = 502;
  badGateway.reason = "Bad Gateway";
  http::Response noData;
  noData.status_code = 200;
  noData.text = R"({"other":1})";
  http::Response emptyData;
  emptyData.status_code = 200;
  emptyData.text = R"({"data":""})";
  http::Response notJson;
  notJson.status_code = 200;
  notJson.text = "\x01<html>";
  // Ends in :12}} so dropping its last 5 characters leaves a text that stops after "orderId" yet
  // has already said "success":true.
  const std::string good = R"({"success":true,"errorCode":"0","errorInfo":"","data":{"orderId":12}})";
  // Without its last three characters the outer object is never closed, although most of the
  // ciphertext is still there.
  http::Response cutBody = Enveloped(good);
  cutBody.text.resize(cutBody.text.size() - 3);
  // The first object is complete here; a parser that stops after one value would accept the body
  // and miss the second.
  http::Response bodyAndMore = Enveloped(good);
  bodyAndMore.text += R"({"data":"x"})";
  const Case cases[] = {
      {"success with null data", Enveloped(R"({"success":true,"errorCode":"0","errorInfo":"","data":null})"), true, 0,
       "", false, "{}"},
      {"success with an object",
       Enveloped(R"({"success":true,"errorCode":"0","errorInfo":"","data":{"b":2,"a":"x"}})"), true, 0, "", false,
       R"({"a":"x","b":2})"},
      {"relogin", Enveloped(R"({"success":false,"errorCode":"00019","errorInfo":"Signed in elsewhere","data":null})"),
       false, 19, "Signed in elsewhere", true, "{}"},
      {"00020 too", Enveloped(R"({"success":false,"errorCode":"00020","errorInfo":"","data":null})"), false, 20, "",
       true, "{}"},
      {"refusal that is no relogin", Enveloped(R"({"success":false,"errorCode":"00005","errorInfo":"Wrong"})"), false,
       5, "Wrong", false, "{}"},
      {"numeric error code", Enveloped(R"({"success":false,"errorCode":31,"errorInfo":"n"})"), false, 31, "n", false,
       "{}"},
      {"success as text is no success", Enveloped(R"({"success":"true","errorCode":"0"})"), false, 0, "", false, "{}"},
      {"reply is not an object", Enveloped(R"([1,2])"), false, 0, "", false, "{}"},
      {"resolution failure", TransferError(http::ErrorCode::HOST_RESOLUTION_FAILURE, "Could not resolve"), false, 3,
       "network is unavailable. Please Check for the network problem.", false, ""},
      {"connection failure", TransferError(http::ErrorCode::CONNECTION_FAILURE, "refused"), false, 1,
       "network is unavailable. Please Check for the network problem.", false, ""},
      {"time-out keeps its own message", TransferError(http::ErrorCode::OPERATION_TIMEDOUT, "Timeout was reached"),
       false, 8, "Timeout was reached", false, ""},
      {"HTTP error", badGateway, false, 502, "Bad Gateway", false, ""},
      {"outer data missing", noData, false, 0, "", false, ""},
      {"outer data empty", emptyData, false, 0, "", false, ""},
      // A reply that does not read whole is no reply, never the part of it that read: a cut
      // reply may still say "success".
      {"body not JSON", notJson, false, 0, kUnreadableReplyText, false, ""},
      {"body cut short", cutBody, false, 0, kUnreadableReplyText, false, ""},
      {"body with more after it", bodyAndMore, false, 0, kUnreadableReplyText, false, ""},
      {"reply cut after its success", Enveloped(good.substr(0, good.size() - 5)), false, 0, kUnreadableReplyText,
       false, ""},
      {"reply with bytes after it", Enveloped(good + " x"), false, 0, kUnreadableReplyText, false, ""},
  };
  // A new XResponse for each case keeps the result of one from showing through in the next.
  for (const Case& c : cases) {
    XResponse r;
    r.SetResponse(c.result);
    EXPECT_EQ(r.IsSuccess(), c.success) << c.name;
    // The code is read as a decimal number from text or from a JSON number: "00019" gives 19 and
    // 31 gives 31. When no reply object was read it is the transfer error or the HTTP status, such
    // as 502.
    EXPECT_EQ(r.GetErrorCode(), c.code) << c.name;
    EXPECT_EQ(r.GetErrorInfo(), c.info) << c.name;
    EXPECT_EQ(r.IsRelogin(), c.relogin) << c.name;
    // "{}" means that a reply was read but held no data to show; "" means that no reply was read.
    // Members come out in key order, so {"b":2,"a":"x"} is expected as {"a":"x","b":2}.
    EXPECT_EQ(r.GetText(), c.text) << c.name;
  }
}

TEST(XResponse, DigestIsOfTheRawBodyAndOnlyForStatus200) {
  http::Response ok = Enveloped(R"({"success":true,"data":[1]})");
  XResponse r;
  r.SetResponse(ok);
  EXPECT_EQ(r.GetTextMd5(), Md5Hex(ok.text));
  http::Response failed = ok;
  // The body stays the same, so the status alone must be what leaves the digest empty.
  failed.status_code = 500;
  XResponse f;
  f.SetResponse(failed);
  EXPECT_EQ(f.GetTextMd5(), "");
}

TEST(XResponse, DataGettersGiveDefaultsForMissingOrMistypedMembers) {
  XResponse r;
  r.SetResponse(Enveloped(
      R"({"success":true,"data":{"name":"\u00e9t\u00e9","n":"42","big":8589934592,"neg":-7,"obj":{"x":1},"flag":true}})"));
  // The same name twice: as UTF-8, where each accented letter takes two bytes, and below as
  // UTF-16, where it takes one unit.
  EXPECT_EQ(r.GetDataString("name"), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(r.GetDataStringW("name"), u"\u00e9t\u00e9");
  EXPECT_EQ(r.GetDataString("missing"), "");
  EXPECT_EQ(r.GetDataString("big"), "8589934592");
  EXPECT_EQ(r.GetDataString("obj"), "");
  EXPECT_EQ(r.GetDataInt("missing"), 0);
  EXPECT_EQ(r.GetDataInt("neg"), -7);
  EXPECT_EQ(r.GetDataInt("n"), 42);
  // 8589934592 is 2 to the power 33, which fits 64 bits but not 32. Its low 32 bits are all zero,
  // so a plain cut to int32_t would give 0 and look just like a missing member.
  EXPECT_EQ(r.GetDataInt64("big"), 8589934592LL);
  EXPECT_EQ(r.GetDataInt("big"), INT32_MAX) << "saturates rather than wraps";
  EXPECT_EQ(r.GetDataInt("obj"), 0);

  // "data" that is no object, and a reply with no root at all.
  XResponse list;
  // JsonCpp does not allow a lookup by name in an array, so the getters have to check the kind of
  // "data" before they look for a member.
  list.SetResponse(Enveloped(R"({"success":true,"data":[1,2]})"));
  EXPECT_EQ(list.GetDataString("a"), "");
  EXPECT_EQ(list.GetDataInt64("a"), 0);
  XResponse empty;
  EXPECT_TRUE(empty.GetData().isNull());
  EXPECT_EQ(empty.GetDataInt("a"), 0);
  // SetData takes plain JSON text as the data itself, with neither envelope nor cipher.
  empty.SetData(R"({"k":"v"})");
  EXPECT_EQ(empty.GetDataString("k"), "v");
}

TEST(XResponse, CallbackAndGuard) {
  auto owner = std::make_shared<nbase::WeakFlag>();
  int calls = 0;
  // No SetResponse comes before Invoke, so the callback sees a reply in its initial state, which
  // must not count as a success.
  XResponse r(owner, [&](const XResponse& reply) {
    ++calls;
    EXPECT_FALSE(reply.IsSuccess());
  });
  EXPECT_TRUE(r.IsAlive());
  r.Invoke();
  EXPECT_EQ(calls, 1);
  // This drops the test's reference to the flag; the reply must not keep the flag alive by itself.
  owner.reset();
  EXPECT_FALSE(r.IsAlive());
  XResponse none;
  none.Invoke();  // no callback: nothing happens
}

// A price reply whose text carries a comment still gives both prices and the time to the order
// built from the reply's text.
TEST(XResponse, PriceReplyWithACommentKeepsEveryMember) {
  XResponse r;
  // The comment runs up to the line break. If GetText put the data on one line and kept the
  // comment, the members written after it would become part of the comment and ReadFrom would lose
  // them.
  r.SetResponse(Enveloped("{\"success\":true,\"errorCode\":\"0\",\"data\":{\"buy\":\"1.1\", // quote\n"
                          "\"sell\":\"1.0\",\"requestTime\":5}}"));
  ASSERT_TRUE(r.IsSuccess());
  AskPrice price;
  price.ReadFrom(r.GetText());
  EXPECT_EQ(price.buy, "1.1");
  EXPECT_EQ(price.sell, "1.0") << r.GetText();
  EXPECT_TRUE(price.hasRequestTime) << r.GetText();
  EXPECT_EQ(price.requestTime, 5);
}

}  // namespace
