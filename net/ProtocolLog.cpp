/*
 * Writes JSON messages to the debug log with their secrets starred out. Debug checks the level
 * before any parsing, RedactedText parses, and Redacted rebuilds the value member by member,
 * asking IsSecretKey about each name.
 */
#include "net/ProtocolLog.h"

#include <algorithm>
#include <cctype>

#include "base/JsonUtil.h"
#include "platform/kit/SLogger.h"

namespace protocol_log {

bool IsSecretKey(std::string_view key) {
  std::string lower(key);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // "auth" must be the whole name, the parts below may stand anywhere: "accessToken" is secret,
  // "author" is not.
  if (lower == "auth") return true;
  for (const char* part : {"password", "pwd", "token", "secret"})
    if (lower.find(part) != std::string::npos) return true;
  return false;
}

Json::Value Redacted(const Json::Value& value) {
  if (value.isArray()) {
    Json::Value out(Json::arrayValue);
    for (const Json::Value& item : value) out.append(Redacted(item));
    return out;
  }
  if (!value.isObject()) return value;
  Json::Value out(Json::objectValue);
  // A secret object or array is replaced whole; a null stays, which shows that no value was there.
  for (const std::string& key : value.getMemberNames())
    out[key] = IsSecretKey(key) && !value[key].isNull() ? Json::Value("***") : Redacted(value[key]);
  return out;
}

std::string RedactedText(const std::string& jsonText) {
  const Json::Value parsed = ParseJson(jsonText);
  // The text "null" is valid JSON that parses to null, so it is not taken for a failure.
  if (parsed.isNull() && jsonText != "null") return "<" + std::to_string(jsonText.size()) + " bytes, not JSON>";
  return JsonToString(Redacted(parsed));
}

void Debug(const char* tag, std::string_view what, const std::string& jsonText) {
  kit::SLogger& log = kit::SLogger::Get();
  if (log.GetLevel() > kit::LogLevel::Debug) return;
  std::string line(what);
  if (!line.empty()) line += ' ';
  log.Log(kit::LogLevel::Debug, tag, line + RedactedText(jsonText));
}

}  // namespace protocol_log
