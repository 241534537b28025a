/*
 * Checks the envelope put around a request: the request's JSON text is enciphered and written in
 * Base64 as data, sign is an MD5 over data and the time, and t is the time itself.
 * MakeRequestEnvelopeAt takes the time as an argument, which makes the exact text testable.
 */
#include "base/RequestEnvelope.h"

#include <gtest/gtest.h>

#include "base/AesCipher.h"
#include "base/JsonUtil.h"
#include "base/Md5.h"

namespace {

TEST(RequestEnvelope, ExactLayoutAndSignature) {
  Json::Value request(Json::objectValue);
  std::string text = MakeRequestEnvelopeAt(request, 1700000000);
  std::string data = AesEncryptToBase64("{}");
  // The 2 bytes of "{}" are padded to one 16-byte AES block, which Base64 writes as 24 characters.
  ASSERT_EQ(data.size(), 24u);
  // The signed text calls the time "timestamp", while the envelope's key is "t".
  std::string sign = Md5Hex("data=" + data + "&timestamp=1700000000");
  EXPECT_EQ(text, "{\"data\":\"" + data + "\",\"sign\":\"" + sign + "\",\"t\":1700000000}");
}

TEST(RequestEnvelope, DataDeciphersToTheRequest) {
  Json::Value request;
  request["uuid"] = "u-1";
  request["name"] = "\xE4\xB8\xAD";
  request["amount"] = 2.5;
  Json::Value env = ParseJson(MakeRequestEnvelope(request));
  ASSERT_TRUE(env.isObject());
  std::string plain = AesDecryptFromBase64(env["data"].asString());
  // Non-ASCII text travels as raw UTF-8, not \u escapes.
  EXPECT_NE(plain.find("\xE4\xB8\xAD"), std::string::npos);
  EXPECT_EQ(ParseJson(plain), request);
  EXPECT_TRUE(env["t"].isIntegral());
  // The time is not known beforehand here, so the signature is worked out again from the
  // envelope's own data and t.
  EXPECT_EQ(env["sign"].asString(),
            Md5Hex("data=" + env["data"].asString() + "&timestamp=" + std::to_string(env["t"].asInt64())));
}

TEST(RequestEnvelope, TimeChangesOnlyTimeAndSign) {
  Json::Value request;
  request["a"] = 1;
  Json::Value e1 = ParseJson(MakeRequestEnvelopeAt(request, 100));
  Json::Value e2 = ParseJson(MakeRequestEnvelopeAt(request, 101));
  EXPECT_EQ(MakeRequestEnvelopeAt(request, 100), MakeRequestEnvelopeAt(request, 100));
  // The time goes into the signature but not into the cipher text, so equal requests give equal
  // data.
  EXPECT_EQ(e1["data"], e2["data"]);
  EXPECT_NE(e1["sign"], e2["sign"]);
}

TEST(RequestEnvelope, TimeAfter2038WrittenInFull) {
  // 4102444800 is above 2147483647, the largest signed 32-bit value; both t and the signed text
  // must carry it uncut.
  std::string text = MakeRequestEnvelopeAt(Json::Value(Json::objectValue), 4102444800LL);
  EXPECT_NE(text.find("\"t\":4102444800}"), std::string::npos);
  EXPECT_NE(text.find(Md5Hex("data=" + AesEncryptToBase64("{}") + "&timestamp=4102444800")),
            std::string::npos);
}

}  // namespace
