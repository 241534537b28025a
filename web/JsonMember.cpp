/*
 * Each object reader resets its output, asks Member for the stored value and copies it out only
 * once the type test has passed, so a failed read never leaves an earlier result behind. The
 * output must not be the object being read, because it is reset before the lookup.
 */
#include "web/JsonMember.h"

#include <optional>
#include <utility>

#include "base/JsonUtil.h"

namespace {

// The result points into object and lasts only while object is unchanged. The isObject test comes
// first because find is meant for objects.
const Json::Value* Member(const Json::Value& object, const char* name) {
  if (!name || !*name || !object.isObject()) return nullptr;
  return object.find(name, name + std::char_traits<char>::length(name));
}

}  // namespace

bool JsonParse(const char* text, Json::Value& value) {
  value = Json::Value();
  if (!text) return false;
  std::optional<Json::Value> parsed = ParseJsonWhole(text, std::char_traits<char>::length(text));
  if (!parsed) return false;
  value = std::move(*parsed);
  return true;
}

bool JsonGetString(const Json::Value& object, const char* name, std::string& out) {
  out.clear();
  const Json::Value* m = Member(object, name);
  if (!m || !m->isString()) return false;
  out = m->asString();
  return true;
}

bool JsonGetArray(const Json::Value& object, const char* name, Json::Value& out) {
  out = Json::Value();
  const Json::Value* m = Member(object, name);
  if (!m || !m->isArray()) return false;
  out = *m;
  return true;
}

bool JsonGetInt(const Json::Value& object, const char* name, int32_t& out) {
  out = 0;
  const Json::Value* m = Member(object, name);
  if (!m || m->isBool() || !m->isInt()) return false;
  out = m->asInt();
  return true;
}

bool JsonGetDouble(const Json::Value& object, const char* name, double& out) {
  out = 0;
  const Json::Value* m = Member(object, name);
  // isDouble holds for whole numbers too, so a member 3 is read as 3.0.
  if (!m || m->isBool() || !m->isDouble()) return false;
  out = m->asDouble();
  return true;
}

bool JsonArrayGetObject(const Json::Value& array, unsigned index, Json::Value& out) {
  out = Json::Value();
  if (!array.isArray() || index >= array.size() || !array[index].isObject()) return false;
  out = array[index];
  return true;
}
