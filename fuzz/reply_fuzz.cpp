// The reply path of the broker's API, as a worker runs it on an HTTP body: the envelope's JSON,
// Base64, the cipher, the reply object's JSON, its getters, then every model reader on the
// reply's "data". The first byte chooses how far the input is trusted to be well formed:
//   0  the raw HTTP body
//   1  the deciphered reply object (the harness enciphers it)
//   2  the reply's "data" (the harness wraps it in a successful reply and enciphers that)
//   3  the enciphered text itself (Base64 and cipher on anything)
// A model read from the reply's "data" and from the reply's text must come out the same:
// callers use both.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "base/AesCipher.h"
#include "base/JsonUtil.h"
#include "base/ReplyModels.h"
#include "base/UserDataModels.h"
#include "fuzz/FuzzSupport.h"
#include "net/AskPrice.h"
#include "net/ChannelConfig.h"
#include "net/XResponse.h"
#include "platform/kit/SLogger.h"

namespace {

std::string Body(const std::string& data) {
  Json::Value outer(Json::objectValue);
  outer["data"] = data;
  return JsonToString(outer);
}

// The reply's data as its text stands for it: "{}" for a reply without data.
Json::Value DataOfText(const XResponse& reply) {
  const Json::Value data = reply.GetData();
  return data.isNull() && !reply.GetText().empty() ? Json::Value(Json::objectValue) : data;
}

template <typename T>
void ReadBoth(const XResponse& reply) {
  T fromValue, fromText;
  std::string valueError, textError;
  const bool valueOk = ReadModel(DataOfText(reply), &fromValue, &valueError);
  const bool textOk = ReadModel(reply.GetText(), &fromText, &textError);
  if (valueOk != textOk || valueError != textError)
    fuzz::Broken("a model reads differently from the reply's data and from its text", reply.GetText());
  // Lists of records, as the list replies carry them.
  const Json::Value data = reply.GetData();
  if (data.isArray()) {
    for (const Json::Value& item : data) {
      T element;
      ReadModel(item, &element);
    }
  }
}

// The price a sell or buy order carries comes from the text: it must hold what the data holds.
void ReadAskPrice(const XResponse& reply) {
  AskPrice price;
  try {
    price.ReadFrom(reply.GetText());
  } catch (const std::runtime_error&) {
    return;
  }
  const Json::Value data = reply.GetData();
  if (!data.isObject()) return;
  if (data.isMember("buy") && data["buy"].isString() && data["buy"].asString() != price.buy)
    fuzz::Broken("the price reply's text lost the buy price", reply.GetText());
  if (data.isMember("sell") && data["sell"].isString() && data["sell"].asString() != price.sell)
    fuzz::Broken("the price reply's text lost the sell price", reply.GetText());
  if (data.isMember("requestTime") && data["requestTime"].isInt64() &&
      (!price.hasRequestTime || price.requestTime != data["requestTime"].asInt64()))
    fuzz::Broken("the price reply's text lost its time", reply.GetText());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool quiet = [] {
    kit::SLogger::Get().SetSink([](kit::LogLevel, const std::string&, const std::string&) {});
    return true;
  }();
  (void)quiet;

  fuzz::Input in(bytes, size);
  const uint8_t mode = in.Byte() % 4;
  const std::string rest = in.Rest();
  http::Response transfer;
  transfer.status_code = 200;
  transfer.url = "http://127.0.0.1/api/fuzz";
  switch (mode) {
    case 0: transfer.text = rest; break;
    case 1: transfer.text = Body(AesEncryptToBase64(rest)); break;
    case 2:
      transfer.text = Body(AesEncryptToBase64("{\"success\":true,\"errorCode\":\"0\",\"errorInfo\":\"\",\"data\":" + rest + "}"));
      break;
    default: transfer.text = Body(rest); break;
  }

  XResponse reply;
  reply.SetResponse(transfer);
  reply.IsSuccess();
  reply.GetErrorCode();
  reply.GetErrorInfo();
  reply.IsRelogin();
  for (const char* key : {"buy", "sell", "requestTime", "orderId", "list"}) {
    reply.GetDataString(key);
    reply.GetDataStringW(key);
    reply.GetDataInt(key);
    reply.GetDataInt64(key);
  }
  // The text is the data as written: reading it gives the data back.
  if (!reply.GetText().empty() && !(ParseJson(reply.GetText()) == DataOfText(reply)))
    fuzz::Broken("the reply's text is not its data", reply.GetText());

  ReadBoth<TradeAccount>(reply);
  ReadBoth<PositionHoldList>(reply);
  ReadBoth<PositionHoldModelV2>(reply);
  ReadBoth<EntrustHoldModel>(reply);
  ReadBoth<PositionHoldModelQuick>(reply);
  ReadBoth<TradeSymbol>(reply);
  ReadBoth<TimeRange>(reply);
  ReadBoth<TradeProduct>(reply);
  ReadBoth<TradeProductSpec>(reply);
  ReadAskPrice(reply);

  const Json::Value data = reply.GetData();
  ChannelConfig::FromJson(data.isObject() && data.isMember("config") ? data["config"] : data);
  if (data.isObject() && data.isMember("winPushConfig")) ChannelConfig::FromJson(data["winPushConfig"]);
  IndicatorSettingsModel settings;
  IndicatorSettingsFromJson(reply.GetText(), &settings);
  IndicatorSettingsToJson(settings);
  return 0;
}
