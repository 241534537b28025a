/*
 * Parses a price reply into the struct, rejecting blank text and anything that does not start with
 * an opening brace before the JSON parser sees it.
 */
#include "net/AskPrice.h"

#include <stdexcept>

#include "base/JsonUtil.h"

void AskPrice::ReadFrom(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) throw std::runtime_error("invalid json document!");
  if (text[first] != '{') throw std::runtime_error("read object must start with {!");
  Json::Value root = ParseJson(text);
  if (!root.isObject()) throw std::runtime_error("invalid json document!");
  // A key that is absent leaves its member as it was, so a reused object keeps older values.
  if (root.isMember("buy")) buy = JsonGetString(root, "buy");
  if (root.isMember("sell")) sell = JsonGetString(root, "sell");
  if (root.isMember("requestTime")) {
    requestTime = JsonGetInt64(root, "requestTime");
    hasRequestTime = root["requestTime"].isIntegral();
  }
  if (root.isMember("status")) status = JsonGetInt(root, "status");
}
