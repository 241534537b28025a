#include "base/RequestEnvelope.h"

#include <ctime>

#include "base/AesCipher.h"
#include "base/JsonUtil.h"
#include "base/Md5.h"

std::string MakeRequestEnvelopeAt(const Json::Value& request, int64_t seconds) {
  std::string data = AesEncryptToBase64(JsonToString(request));
  std::string sign = Md5Hex("data=" + data + "&timestamp=" + std::to_string(seconds));
  Json::Value envelope(Json::objectValue);
  envelope["data"] = data;
  envelope["t"] = Json::Int64(seconds);
  envelope["sign"] = sign;
  return JsonToString(envelope);
}

std::string MakeRequestEnvelope(const Json::Value& request) {
  return MakeRequestEnvelopeAt(request, static_cast<int64_t>(std::time(nullptr)));
}
