/*
 * Parses the request afresh on each call and reads one member, treating text that does not yield a
 * JSON object as a query without an answer. CloseValue tries the value's kinds in turn.
 */
#include "web/PageQuery.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "base/JsonUtil.h"

namespace pagequery {

std::optional<long long> CloseValue(const std::string& request) {
  const Json::Value root = ParseJson(request);
  if (!root.isObject()) return std::nullopt;
  const Json::Value& data = root["data"];
  if (!data.isObject() || !data.isMember("close")) return std::nullopt;
  const Json::Value& close = data["close"];
  if (close.isBool()) return close.asBool() ? 1 : 0;
  if (close.isIntegral()) return close.isInt64() ? close.asInt64() : 1;  // beyond 64 bits: not zero
  if (close.isDouble()) {
    const double v = std::trunc(close.asDouble());
    if (!std::isfinite(v)) return 1;
    return v == 0 ? 0 : 1;
  }
  if (close.isString() && !close.asString().empty()) {
    const std::string text = close.asString();
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would spoil the test
    // below. "12abc" gives 12, "abc" gives 0, and a number too long for 64 bits gives 1.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str()) return 0;
    return errno == ERANGE ? 1 : v;
  }
  return std::nullopt;
}

std::string Type(const std::string& request) {
  const Json::Value root = ParseJson(request);
  if (!root.isObject() || !root["type"].isString()) return {};
  return root["type"].asString();
}

}  // namespace pagequery
